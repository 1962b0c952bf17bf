# bench_log: appending 1,000,000 progress lines to torv's log buffer.
add_executable(bench_log ${CMAKE_CURRENT_LIST_DIR}/log_bench.cpp ${PROJECT_SOURCE_DIR}/app/controller/log_buffer.cpp)
target_include_directories(bench_log PRIVATE ${PROJECT_SOURCE_DIR})
torv_warnings(bench_log)
