# Builds against a copy of QCoro's headers whose task class is marked [[nodiscard]], so a
# task that is started and dropped (not awaited, not handed to startDetached) is a
# warning in every build and an error where warnings are (CI).

get_target_property(_qcoro_dirs QCoro6::Core INTERFACE_INCLUDE_DIRECTORIES)
set(_qcoro_header "")
foreach(_dir IN LISTS _qcoro_dirs)
  if(EXISTS "${_dir}/qcorotask.h")
    set(_qcoro_header "${_dir}/qcorotask.h")
    break()
  endif()
endforeach()
if(NOT _qcoro_header)
  message(FATAL_ERROR "QCoro's qcorotask.h is on none of its include folders: ${_qcoro_dirs}")
endif()

# The copy keeps the installed tree's layout, so its headers' own includes find the copies.
get_filename_component(_qcoro_leaf "${_qcoro_header}" DIRECTORY)
get_filename_component(_qcoro_root "${_qcoro_leaf}" DIRECTORY)
set(_marked_root "${CMAKE_BINARY_DIR}/marked-qcoro")
file(REMOVE_RECURSE "${_marked_root}")
file(COPY "${_qcoro_root}/" DESTINATION "${_marked_root}")
file(RELATIVE_PATH _leaf_in_root "${_qcoro_root}" "${_qcoro_header}")
file(READ "${_qcoro_header}" _task_text)
string(REGEX REPLACE "\nclass Task {\n" "\nclass [[nodiscard]] Task {\n" _marked_text "${_task_text}")
if(_marked_text STREQUAL _task_text)
  message(FATAL_ERROR "The task class in ${_qcoro_header} was not found; dropped tasks would go unseen")
endif()
file(WRITE "${_marked_root}/${_leaf_in_root}" "${_marked_text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_qcoro_header}")

foreach(_target QCoro6::Core QCoro6::Coro QCoro6::Network QCoro6::WebSockets)
  if(TARGET ${_target})
    get_target_property(_dirs ${_target} INTERFACE_INCLUDE_DIRECTORIES)
    set(_marked_dirs "")
    foreach(_dir IN LISTS _dirs)
      string(FIND "${_dir}" "${_qcoro_root}" _at)
      if(_at EQUAL 0)
        string(REPLACE "${_qcoro_root}" "${_marked_root}" _dir "${_dir}")
      endif()
      list(APPEND _marked_dirs "${_dir}")
    endforeach()
    set_target_properties(${_target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_marked_dirs}")
  endif()
endforeach()

# The mark must take: a dropped task has to fail to compile where warnings are errors.
set(_probe_dir "${CMAKE_BINARY_DIR}/marked-qcoro-probe")
file(WRITE "${_probe_dir}/dropped.cpp" [=[
#include <QCoro/QCoroTask>
QCoro::Task<> work() { co_return; }
void drop() { work(); }
]=])
try_compile(_dropped_compiles "${_probe_dir}/build" SOURCES "${_probe_dir}/dropped.cpp"
            COMPILE_DEFINITIONS -Werror=unused-result -fcoroutines
            LINK_LIBRARIES QCoro6::Core Qt6::Core
            CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON
            OUTPUT_VARIABLE _probe_output)
if(_dropped_compiles)
  message(FATAL_ERROR "A dropped task compiles against the marked copy of QCoro's headers")
elseif(NOT _probe_output MATCHES "unused-result")
  message(FATAL_ERROR "The dropped-task probe failed for another reason:\n${_probe_output}")
endif()
