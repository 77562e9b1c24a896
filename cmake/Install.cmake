# What `cmake --install` puts where, and the Debian package CPack makes of it.

# The office's UNO libraries live in its program folder, outside the loader's path.
set_target_properties(ketrin ketrin-schema PROPERTIES INSTALL_RPATH ${LO_PROGRAM})
install(TARGETS ketrin ketrin-schema RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The supervisor's web pages over the results server: a program without windows.
install(TARGETS ketrin-supervisor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES res/ketrin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES res/org.ketrin.ketrin.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${KETRIN_ICON_THEME} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${KETRIN_QM_FILES} DESTINATION ${KETRIN_TRANSLATIONS_INSTALL_DIR})
# The PAM service a signature's password is checked through; the system's file, kept as the
# administrator edits it.
install(FILES res/pam/ketrin DESTINATION /etc/pam.d) # where PAM looks, whatever the prefix

# What the program loads at run time and no linker sees: the office it drives, the fonts of its
# dialogs and map, the SQL drivers of the journal, and the media back ends of its sounds
# (Qt's serial port is a library the program links; dpkg-shlibdeps names it with the rest).
set(KETRIN_RUNTIME_DEPENDS
  "libreoffice-calc-nogui"
  "fonts-wqy-microhei"
  "fonts-liberation"
  "libqt6sql6-sqlite"
  "libqt6sql6-psql")
if(TARGET Qt6::Multimedia)
  list(APPEND KETRIN_RUNTIME_DEPENDS "libqt6multimedia6")
endif()
list(JOIN KETRIN_RUNTIME_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ketrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ketrin")
set(CPACK_PACKAGE_CONTACT "Ketrin maintainers <ketrin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Check the values of the components fitted to a circuit board")
set(CPACK_PACKAGE_DESCRIPTION
  "Ketrin opens a component list kept in a workbook (.xls, .xlsx or .ods), takes the value\n"
  "measured for each component with an LCR meter or typed in, judges it OK or NG against\n"
  "the limits of the list, shows it on the board map and writes it back into the workbook.\n"
  "ketrin-supervisor shows the factory results server in a browser: every station live,\n"
  "every board, and the statistics of every component (Cpk, control charts).")
list(JOIN CPACK_PACKAGE_DESCRIPTION "" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${LO_PROGRAM})
# The PAM file is a configuration file; the groups of the signing roles are made at install.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/res/debian/conffiles;${CMAKE_SOURCE_DIR}/res/debian/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
