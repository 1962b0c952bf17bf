# The installers' readers: INSTALL.INI with its description files, and
# SETUP.INI with the menu file. Each runs over its seeds with its dictionary
# (torv_fuzz passes fuzz/<name>.dict).
function(torv_installer_fuzz name)
  torv_fuzz(NAME ${name} SOURCES ${ARGN} SECONDS 30)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

set(torv_installer_fuzz_common
  ${TORV_PROFILE_SOURCES}
  ${PROJECT_SOURCE_DIR}/platform/files/file_lookup.cpp
  ${PROJECT_SOURCE_DIR}/installers/package/raw_section.cpp)
torv_installer_fuzz(install_list_fuzz ${CMAKE_CURRENT_LIST_DIR}/install_list_fuzz.cpp
  ${torv_installer_fuzz_common}
  ${PROJECT_SOURCE_DIR}/installers/package/install_list.cpp
  ${PROJECT_SOURCE_DIR}/installers/package/tool_list.cpp
  ${PROJECT_SOURCE_DIR}/resources/install/install_strings.cpp)
torv_installer_fuzz(menu_file_fuzz ${CMAKE_CURRENT_LIST_DIR}/menu_file_fuzz.cpp
  ${torv_installer_fuzz_common}
  ${PROJECT_SOURCE_DIR}/installers/menu/menu_file.cpp)
