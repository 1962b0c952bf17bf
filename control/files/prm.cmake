# PRM reader and checks.
list(APPEND TORV_CONTROL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/prm_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prm_checks.cpp
)
