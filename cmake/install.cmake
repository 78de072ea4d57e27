# Installing KIVO: `make install PREFIX=...` (cmake --install), and the
# Debian package `make deb` (CPack).
#
#   PREFIX/bin/kivo1, kivol, kivodb
#   PREFIX/share/kivo/KIVO1.HLP         the help text
#   PREFIX/share/kivo/data/*.csv        the shipped data (kivodb create)
#   PREFIX/share/man/man1/*.1           the manual pages
#
# The programs find the help text and the shipped data through their own
# place: ../share/kivo beside their bin folder.
include(GNUInstallDirs)

install(TARGETS kivo1 kivol kivodb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/help/KIVO1.HLP DESTINATION ${CMAKE_INSTALL_DATADIR}/kivo)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kivo/data
        FILES_MATCHING PATTERN "*.csv")
install(FILES ${CMAKE_SOURCE_DIR}/man/kivo1.1 ${CMAKE_SOURCE_DIR}/man/kivol.1 ${CMAKE_SOURCE_DIR}/man/kivodb.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The .deb: the same files under /usr; its dependencies are the shared
# libraries the programs are linked with, as dpkg-shlibdeps finds them, and
# the font the PDF letters are set in (cairo finds it through fontconfig).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kivo Contact System: members of Congress, committees and form letters")
set(CPACK_PACKAGE_DESCRIPTION
    "kivo1 looks up members and committees of Congress, tags members for a mailing and prints a form letter once per tagged member on the office's stationery; kivol keeps the letter library with its text editor; kivodb makes and looks after the data files.")
set(CPACK_PACKAGE_CONTACT "KIVO developers <kivo@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# The programs without their debugging information.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
