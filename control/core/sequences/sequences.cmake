# Device command sequences.
list(APPEND TORV_CONTROL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/seq_connect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seq_connect_frequency.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seq_connect_identify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seq_connect_signature.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seq_connect_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seq_signature.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seq_blank_erase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seq_program_verify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/seq_checksum_security.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_quirks.cpp
)
