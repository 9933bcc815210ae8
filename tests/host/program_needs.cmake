# Halvex's program puts its window on the screen before it loads the studio's library:
# it must not need that library, nor what only the studio links, to start at all.
# Run as: cmake -DPROGRAM=<path> -DREADELF=<path> -P program_needs.cmake
execute_process(COMMAND ${READELF} --dynamic ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
if(NOT needed MATCHES "libQt6Widgets")
  message(FATAL_ERROR "the program's needed libraries were not read: ${needed}")
endif()
foreach(library libApp\\.so libAppCoreShared libQt6Network libQt6Sql libQt6WebSockets libQCoro libqt6keychain)
  if(needed MATCHES "${library}")
    message(FATAL_ERROR "Halvex needs ${library} before its window shows: ${needed}")
  endif()
endforeach()
message(STATUS "Halvex needs: ${needed}")
