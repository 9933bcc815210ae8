# The models the studio starts a mode, a tab or a page with are the catalogue's studio defaults, never a name written in place.
include(${CMAKE_CURRENT_LIST_DIR}/../forbid.cmake)
house_forbid(PATTERN "(set(Image|Video|Voice|Enhancer)Model\\(|[sS]elected[A-Za-z]*Model = )QString"
             IN src
             WHY "a default model is ModelCatalog::defaultModel(StudioDefault::…)")
