# PRM reader and checks.
list(APPEND TORV_CONTROL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/prm_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prm_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prm_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prm_pmt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prm_keywords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prm_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prm_checks.cpp
)
