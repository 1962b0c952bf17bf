# bench_window: torv's window appending 10,000 log lines one by one, and the
# window thread's event latency while a device programs and verifies 64 KiB
# through the simulator with byte timing. Built over the window tests'
# static copy of the window and the library, beside the simulator.
if(TARGET torv_window_static AND TARGET torv_test_rig)
  add_executable(bench_window ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
  target_link_libraries(bench_window PRIVATE torv_window_static torv_test_rig)
  target_include_directories(bench_window PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(bench_window PRIVATE QT_NO_KEYWORDS)
  torv_warnings(bench_window)
endif()
