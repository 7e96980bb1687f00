# What `cmake --install` puts under the prefix besides the announcement library (app/announce): the
# program, the desktop entry that makes it the handler of its URL schemes and files, their MIME types and
# the icon. The entry names the installed program, so it is written at install time, when the prefix is known.
include(GNUInstallDirs)

install(TARGETS ravelox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(desktop_in ${CMAKE_CURRENT_SOURCE_DIR}/desktop/ravelox.desktop.in)
install(CODE "
  set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  get_filename_component(RAVELOX_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ravelox\" ABSOLUTE)
  configure_file(\"${desktop_in}\" \"\${prefix}/${CMAKE_INSTALL_DATADIR}/applications/ravelox.desktop\" @ONLY)
  message(STATUS \"Installing: \${prefix}/${CMAKE_INSTALL_DATADIR}/applications/ravelox.desktop\")
")
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/desktop/ravelox.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/desktop/ravelox.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
