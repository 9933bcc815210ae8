# Records and services have no process-wide instance of their own: the studio's services
# are members of the StudioServices record, which its builder makes.
include(${CMAKE_CURRENT_LIST_DIR}/../forbid.cmake)
house_forbid(PATTERN "static [A-Za-z]+ *[*&] *(instance|shared)\\(\\)"
             IN src/app/models src/app/services src/app/features/cloud_mode/data
             WHY "a service is a member of the StudioServices record, not a static instance() or shared()")
