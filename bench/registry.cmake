# bench_registry: one key of 1,000 values, opened and listed.
add_executable(bench_registry ${CMAKE_CURRENT_LIST_DIR}/registry_bench.cpp)
target_link_libraries(bench_registry PRIVATE torv_services)
torv_warnings(bench_registry)
