# bench_loadfile: converts a random 2 MiB image written as Intel HEX and as
# S-records and compares the reader with objcopy and srec_cat on the same files.
add_executable(bench_loadfile ${CMAKE_CURRENT_LIST_DIR}/loadfile_bench.cpp)
target_link_libraries(bench_loadfile PRIVATE torvctl Threads::Threads)
torv_warnings(bench_loadfile)
