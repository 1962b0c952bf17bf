# Builds the .deb from the build tree BINARY_DIR into PACKAGE_DIR and unpacks
# it into PACKAGE_DIR/root. The build is up to date when the tests run; CPack
# installs it into its own staging folder.
file(REMOVE_RECURSE ${PACKAGE_DIR})
file(MAKE_DIRECTORY ${PACKAGE_DIR})
execute_process(
  COMMAND cpack --config ${BINARY_DIR}/CPackConfig.cmake -B ${PACKAGE_DIR}/cpack
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed (${status}):\n${output}")
endif()
file(GLOB debs ${PACKAGE_DIR}/cpack/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb, found: ${debs}\n${output}")
endif()
file(COPY ${debs} DESTINATION ${PACKAGE_DIR})
get_filename_component(name ${debs} NAME)
file(RENAME ${PACKAGE_DIR}/${name} ${PACKAGE_DIR}/torv.deb)
execute_process(COMMAND dpkg-deb -x ${PACKAGE_DIR}/torv.deb ${PACKAGE_DIR}/root
  RESULT_VARIABLE status ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed (${status}):\n${output}")
endif()
file(REMOVE_RECURSE ${PACKAGE_DIR}/cpack)
