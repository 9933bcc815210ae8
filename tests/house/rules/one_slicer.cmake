# Work sliced across turns of the event loop goes through TurnSlicer: its budget and its
# yield rule are read nowhere else, and nothing asks the theme restyle whether to wait.
include(${CMAKE_CURRENT_LIST_DIR}/../forbid.cmake)
house_forbid(PATTERN "rules\\.(budgetMs|busyBeforeMs|quietAfterInputMs)" IN src
             EXCEPT src/app/loop/turn_slicer.h src/app/loop/turn_slicer.cpp
             WHY "a piece takes the deadline TurnSlicer gives it (turnDeadline() for an event's own turn); the budget and the yield rule are the slicer's")
house_forbid(PATTERN "ThemeRestyle::active\\(" IN src
             EXCEPT src/app/theme/theme_restyle.h src/app/theme/theme_restyle.cpp src/app/theme/taverin_theme.cpp
             WHY "work across turns waits for a restyle through TurnSlicer (the restyle claims the loop), not by asking the restyle")
house_forbid(PATTERN "sinceInputMs|QEvent::TouchUpdate" IN src
             EXCEPT src/app/loop/turn_slicer.h src/app/loop/turn_slicer.cpp
             WHY "the quiet time after input is TurnSlicer's ahead lane: hand the work to it")
