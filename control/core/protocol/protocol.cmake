# Wire protocol: frames, time codes, entry values, exchanges.
list(APPEND TORV_CONTROL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/wire_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exchanges.cpp
)
