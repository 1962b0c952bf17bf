# The load-file reader: any bytes as a load file, through the exports. The
# reader's own sources are compiled into the target as well, so that they carry
# the fuzzer's coverage instrumentation (the library objects do not); the
# linker then takes no load-file member from torvctl_static.
file(GLOB torv_loadfile_sources ${PROJECT_SOURCE_DIR}/control/files/load_*.cpp)
torv_fuzz(NAME loadfile_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loadfile_fuzz.cpp ${torv_loadfile_sources}
  SECONDS 30)
