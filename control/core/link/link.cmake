# Serial link: the termios port under the wire protocol.
list(APPEND TORV_CONTROL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/frame_trace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serial_link.cpp
)
