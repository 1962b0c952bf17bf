# bench_profile: a 1 MB profile file of 10,000 keys, read and every key looked up.
add_executable(bench_profile ${CMAKE_CURRENT_LIST_DIR}/profile_bench.cpp)
target_link_libraries(bench_profile PRIVATE torv_services)
torv_warnings(bench_profile)
