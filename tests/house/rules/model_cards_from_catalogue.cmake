# A side panel page adds its model cards from catalogue rows (ModePanelParts::addModelCard), never from a table of its own.
include(${CMAKE_CURRENT_LIST_DIR}/../forbid.cmake)
house_forbid(PATTERN "SidebarModelCard::Content"
             IN src
             EXCEPT src/app/widgets/sidebar/mode_panel_parts.h src/app/widgets/sidebar/mode_panel_parts.cpp
             WHY "model cards are catalogue rows: add a card to the row and let ModePanelParts::addModelCard make it")
