# bench_loadfile: converts a random 2 MiB image written as Intel HEX and as
# S-records; torv-cli hex-info --dump against objcopy, whole processes.
add_executable(bench_loadfile ${CMAKE_CURRENT_LIST_DIR}/loadfile_bench.cpp)
target_link_libraries(bench_loadfile PRIVATE torvctl Threads::Threads)
torv_warnings(bench_loadfile)
target_compile_definitions(bench_loadfile PRIVATE TORV_CLI_PATH="$<TARGET_FILE:torv-cli>")
add_dependencies(bench_loadfile torv-cli)
