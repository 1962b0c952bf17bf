# Program and verify through the simulator: line-rate efficiency and host CPU.
# Uses the test fixtures (PRM builder, load files), so it needs the tests.
if(TARGET torv_test_support AND TARGET torv_sim)
  add_executable(bench_program ${CMAKE_CURRENT_LIST_DIR}/bench_program.cpp)
  target_link_libraries(bench_program PRIVATE torvctl_static torv_sim torv_test_support Threads::Threads)
  target_include_directories(bench_program PRIVATE ${PROJECT_SOURCE_DIR})
  torv_warnings(bench_program)
endif()
