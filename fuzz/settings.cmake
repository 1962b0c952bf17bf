# torv's settings file: any bytes as TORV.INI, through the settings, the
# connect record, the range and the panel texts, and written back.
torv_fuzz(NAME settings_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_fuzz.cpp ${TORV_PROFILE_SOURCES}
  ${PROJECT_SOURCE_DIR}/platform/folders/folders.cpp
  ${PROJECT_SOURCE_DIR}/app/controller/device_settings.cpp
  ${PROJECT_SOURCE_DIR}/app/controller/panel_texts.cpp
  ${PROJECT_SOURCE_DIR}/app/controller/settings_file.cpp
  SECONDS 30)
target_include_directories(settings_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
