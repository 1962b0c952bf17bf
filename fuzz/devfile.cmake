# zarlin's readers of media files: the device-file header recogniser with the
# ZARLIN.INI series table, and the file version used when copying.
torv_fuzz(NAME devfile_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/devfile_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/installers/devfile/file_version.cpp
  ${PROJECT_SOURCE_DIR}/platform/files/file_lookup.cpp
  ${TORV_DEVFILE_READER_SOURCES} ${TORV_PROFILE_SOURCES}
  SECONDS 30)
target_include_directories(devfile_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
