# Load-file reader.
list(APPEND TORV_CONTROL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/load_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/load_records.cpp
)
