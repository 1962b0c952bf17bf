# Context, worker loop, progress ring, error table, log file, exports.
list(APPEND TORV_CONTROL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/library_init.cpp
  ${CMAKE_CURRENT_LIST_DIR}/context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_parameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/worker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flash_exports.cpp
)
