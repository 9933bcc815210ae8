# A task nobody awaits goes through startDetached; a cast to void would drop it where the
# build's [[nodiscard]] mark on the task (cmake/marked_tasks.cmake) cannot see it, and what
# it throws would be lost.
include(${CMAKE_CURRENT_LIST_DIR}/../forbid.cmake)
house_forbid(PATTERN "(\\(void\\)|static_cast<void>\\() *([A-Za-z_][A-Za-z0-9_]*(->|\\.)|_)"
             IN src tests bench EXCEPT src/app/services/net/start_detached.h
             WHY "a result dropped with a cast to void (a task nobody awaits goes through startDetached)")
