# A class's tunables are its own object's (options() and setOptions() members): no class
# keeps one set for all its objects that a test changes for everyone.
include(${CMAKE_CURRENT_LIST_DIR}/../forbid.cmake)
house_forbid(PATTERN "static (const )?Options &?options\\(\\)|static void setOptions\\("
             IN src
             WHY "options are per object: options() and setOptions() are members, not statics")
