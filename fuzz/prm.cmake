# PRM reader and checks. The reader's sources are compiled into the target
# itself so that libFuzzer's coverage instrumentation reaches them (the same
# objects of torvctl_static are then not linked in).
set(TORV_CONTROL_SOURCES "")
include(${PROJECT_SOURCE_DIR}/control/files/prm.cmake)
set(prm_fuzz_library_sources ${TORV_CONTROL_SOURCES})
set(TORV_CONTROL_SOURCES "")
torv_fuzz(NAME prm_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/prm_fuzz.cpp ${prm_fuzz_library_sources} SECONDS 30)
