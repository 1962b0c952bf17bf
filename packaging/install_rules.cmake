# Install helpers shared by the programs' folders. Included by the top-level
# CMakeLists.txt before any program folder.
include(GNUInstallDirs)

# The distribution medium's programs (setup, install, zarlin) and the sample
# medium: never on the PATH (/usr/bin/install belongs to coreutils).
set(TORV_INSTALL_MEDIUMDIR lib/torv/medium)
# Sample PRM files, load files, device files and media.
set(TORV_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/torv)

# Installed programs find libtorvctl beside their own folder, wherever the
# prefix is (and from an unpacked package).
set(CMAKE_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

# torv_install_man(PAGE): installs the man page PAGE (a path of the calling
# folder, named NAME.SECTION) compressed, as the package format expects.
function(torv_install_man page)
  get_filename_component(source ${page} ABSOLUTE)
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "[0-9]$" section ${name})
  set(compressed ${PROJECT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing man page ${name}"
    VERBATIM)
  add_custom_target(man_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

# torv_install_desktop_entry(ENTRY ICON PROGRAM): installs the desktop entry
# ENTRY (a template whose Exec line names @TORV_EXEC@) with PROGRAM, a path
# under the prefix, as its command, and ICON (SVG) under the entry's name in
# the hicolor theme.
function(torv_install_desktop_entry entry icon program)
  get_filename_component(source ${entry} ABSOLUTE)
  get_filename_component(name ${entry} NAME_WE)
  get_filename_component(icon_source ${icon} ABSOLUTE)
  # The command's full path is known only at install time (a package build
  # installs into another prefix than the one configured).
  set(built ${CMAKE_CURRENT_BINARY_DIR}/desktop/${name}.desktop)
  install(CODE "
    set(TORV_EXEC \"\${CMAKE_INSTALL_PREFIX}/${program}\")
    configure_file(\"${source}\" \"${built}\" @ONLY)")
  install(FILES ${built} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${icon_source} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${name}.svg)
endfunction()

# torv_install_copied_program(FILE DESTINATION): installs the program FILE,
# built under another target name and copied (the medium's install and
# setup), and strips it like an installed target when the install strips
# (cmake --install --strip, the package).
function(torv_install_copied_program file destination)
  install(PROGRAMS ${file} DESTINATION ${destination})
  get_filename_component(name ${file} NAME)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endfunction()
