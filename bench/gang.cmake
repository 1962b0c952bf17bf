# Gang programming through torv-cli: 8 simulated devices with the line's
# byte timing at 115200 bit/s against one. Runs the built torv-cli as a child
# process; the simulators run in this process.
if(TARGET torv-cli AND TARGET torv_sim AND TARGET torv_test_support)
  add_executable(bench_gang
    ${CMAKE_CURRENT_LIST_DIR}/bench_gang.cpp
    ${PROJECT_SOURCE_DIR}/tests/cli/cli_process.cpp)
  target_link_libraries(bench_gang PRIVATE torv_sim torv_test_support Threads::Threads)
  target_include_directories(bench_gang PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(bench_gang PRIVATE TORV_CLI_PATH="$<TARGET_FILE:torv-cli>")
  add_dependencies(bench_gang torv-cli)
  torv_warnings(bench_gang)
endif()
