# zarlin's readers of a device-file product medium: the description file,
# SETUP.INF and the setup list, each fed any bytes.
set(zarlin_medium_fuzz_sources
  ${PROJECT_SOURCE_DIR}/installers/devfile/description_file.cpp
  ${PROJECT_SOURCE_DIR}/installers/devfile/medium_paths.cpp
  ${PROJECT_SOURCE_DIR}/installers/devfile/setup_inf.cpp
  ${PROJECT_SOURCE_DIR}/installers/devfile/setup_list.cpp
  ${PROJECT_SOURCE_DIR}/installers/devfile/registry_layout.cpp
  ${PROJECT_SOURCE_DIR}/platform/files/file_lookup.cpp
  ${TORV_PROFILE_SOURCES})
foreach(reader description setupinf setuplist)
  torv_fuzz(NAME ${reader}_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/${reader}_fuzz.cpp ${zarlin_medium_fuzz_sources}
    SECONDS 20)
  target_include_directories(${reader}_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${reader}_fuzz PRIVATE torv_services)
endforeach()
