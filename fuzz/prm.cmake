# PRM reader and checks: any bytes as a PRM file, through the exports.
torv_fuzz(NAME prm_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/prm_fuzz.cpp SECONDS 30)
