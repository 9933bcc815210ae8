# Tests and benchmarks await a task through AwaitTask::run, which rethrows what the task
# threw: QCoro::waitFor alone never returns then, and the test hangs until its time-out.
include(${CMAKE_CURRENT_LIST_DIR}/../forbid.cmake)
house_forbid(PATTERN "QCoro::waitFor" IN tests bench EXCEPT tests/support/await_task.h
             WHY "tests and benchmarks await a task with AwaitTask::run (support/await_task.h)")
house_forbid(PATTERN "[ ]await[(]QCoro::Task"
             IN tests bench
             WHY "a test calls AwaitTask::run itself, not a local alias of it")
