# Views make their labels with plainLabel (plain text) or formattedLabel (the view's own
# markup, its parts escaped), both in widgets/common/plain_label: no label is made bare,
# and no label's text format is set by hand. The few places that keep a format of their own:
#   widgets/common/eliding_label.cpp, widgets/common/cached_painting.cpp,
#   widgets/common/bottom_notice.cpp, widgets/feed/generation_bubble.cpp,
#   widgets/sidebar/sidebar_account_card.cpp: QLabel subclasses (eliding, painted from a
#     kept picture, the bottom notice, the feed's wrapped message, the account card's elided
#     lines), which keep their class and show plain text from their constructor or maker;
#   features/cloud_mode/presentation/widgets/active_instances_panel.cpp: a message box's
#     text, not a label.
include(${CMAKE_CURRENT_LIST_DIR}/../forbid.cmake)
house_forbid(PATTERN "new QLabel([^A-Za-z0-9_]|$)" IN src
             EXCEPT src/app/widgets/common/plain_label.cpp
             WHY "views make a label with plainLabel or formattedLabel (widgets/common/plain_label.h)")
house_forbid(PATTERN "setTextFormat\\(" IN src
             EXCEPT src/app/widgets/common/plain_label.cpp
                    src/app/widgets/common/eliding_label.cpp
                    src/app/widgets/common/cached_painting.cpp
                    src/app/widgets/common/bottom_notice.cpp
                    src/app/widgets/feed/generation_bubble.cpp
                    src/app/widgets/sidebar/sidebar_account_card.cpp
                    src/app/features/cloud_mode/presentation/widgets/active_instances_panel.cpp
             WHY "a label's text format comes from plainLabel or formattedLabel, not from its call site")
