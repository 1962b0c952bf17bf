# The load-file reader: any bytes as a load file, through the exports.
torv_fuzz(NAME loadfile_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/loadfile_fuzz.cpp SECONDS 30)
