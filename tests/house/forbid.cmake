# The one check behind the house rules: fails, naming each place, when a line of the tree
# matches a pattern outside the files allowed to use it. A rule in rules/ reads:
#
#     include(${CMAKE_CURRENT_LIST_DIR}/../forbid.cmake)
#     house_forbid(PATTERN "QCoro::waitFor" IN tests bench EXCEPT tests/support/await_task.h
#                  WHY "tests await tasks with AwaitTask::run")
#
# PATTERN is a CMake regular expression; IN names folders under the repository's root
# (ROOT, set by the test); EXCEPT names files relative to that root.
cmake_minimum_required(VERSION 3.25)

function(house_forbid)
  cmake_parse_arguments(arg "" "PATTERN;WHY" "IN;EXCEPT" ${ARGN})
  set(found "")
  foreach(folder IN LISTS arg_IN)
    file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
    foreach(file IN LISTS files)
      if(file IN_LIST arg_EXCEPT)
        continue()
      endif()
      file(STRINGS ${ROOT}/${file} lines REGEX "${arg_PATTERN}")
      foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        list(APPEND found "${file}: ${line}")
      endforeach()
    endforeach()
  endforeach()
  if(found)
    list(JOIN found "\n  " places)
    message(FATAL_ERROR "${arg_WHY}:\n  ${places}")
  endif()
endfunction()
