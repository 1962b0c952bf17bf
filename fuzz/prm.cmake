# PRM reader and checks.
torv_fuzz(NAME prm_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/prm_fuzz.cpp SECONDS 30)
