# Load-file reader.
list(APPEND TORV_CONTROL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/load_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/load_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/load_progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/load_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/load_record_faults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/load_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/load_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_buffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_fetch.cpp
)
