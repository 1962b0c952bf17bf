# The ELF reader of load files: any bytes as an ELF file.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FUZZ_LIBELF REQUIRED IMPORTED_TARGET libelf)
torv_fuzz(NAME elf_segments_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/elf_segments_fuzz.cpp ${PROJECT_SOURCE_DIR}/frontend/elf_segments.cpp
    ${PROJECT_SOURCE_DIR}/frontend/image_segments.cpp
  SECONDS 30)
target_include_directories(elf_segments_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(elf_segments_fuzz PRIVATE PkgConfig::FUZZ_LIBELF)
