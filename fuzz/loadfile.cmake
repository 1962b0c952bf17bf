# The load-file decoder: any bytes as a load file, decoded from memory.
torv_fuzz(NAME loadfile_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/loadfile_fuzz.cpp SECONDS 30)
