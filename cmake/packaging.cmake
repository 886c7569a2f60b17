# The Debian package of the program (scripts/package.sh builds it from the
# release preset): the program, its menu entry and icon, a man page made
# from its --help, and the copyright file. Everything here is installed as
# the component "tallyscope", and the package holds that component alone,
# so an install rule some other part of the tree picks up (a bundled
# library, a test helper) cannot slip into it.

set(TALLY_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The man page is made by running the built program, so it is not part of
# "all": an instrumented build (asan) has no business running its program
# just to finish, and the everyday build gains nothing from a man page.
# scripts/package.sh builds the target tallyscope_man explicitly.
set(TALLY_MAN_PAGE ${PROJECT_BINARY_DIR}/man/tallyscope.1.gz)
add_custom_command(
  OUTPUT ${TALLY_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND sh ${TALLY_PACKAGING_DIR}/make-manpage.sh $<TARGET_FILE:tallyscope> ${PROJECT_VERSION} ${TALLY_MAN_PAGE}
  DEPENDS tallyscope ${TALLY_PACKAGING_DIR}/make-manpage.sh
  COMMENT "Making the man page from tallyscope --help"
  VERBATIM)
add_custom_target(tallyscope_man DEPENDS ${TALLY_MAN_PAGE})

# Installing (and so packaging) must not first build the whole tree: the
# tests and benchmarks of a release build would double the package's build
# time for nothing it contains. The install rules below need only the
# program and the man page, which scripts/package.sh builds first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS tallyscope RUNTIME DESTINATION bin COMPONENT tallyscope)
install(FILES ${TALLY_PACKAGING_DIR}/tallyscope.desktop
        DESTINATION share/applications COMPONENT tallyscope)
install(FILES ${TALLY_PACKAGING_DIR}/tallyscope.svg
        DESTINATION share/icons/hicolor/scalable/apps COMPONENT tallyscope)
install(FILES ${TALLY_PACKAGING_DIR}/copyright
        DESTINATION share/doc/tallyscope COMPONENT tallyscope)
install(CODE "
  if(NOT EXISTS \"${TALLY_MAN_PAGE}\")
    message(FATAL_ERROR \"No man page: build the target tallyscope_man before installing.\")
  endif()" COMPONENT tallyscope)
install(FILES ${TALLY_MAN_PAGE} DESTINATION share/man/man1 COMPONENT tallyscope)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyscope)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Veyrus)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for the result files of a GNSS receiver test rig")
set(CPACK_PACKAGE_DESCRIPTION [[
Tallyscope reads the comma-separated result file of a test rig that tests
four GNSS receivers side by side and shows per receiver and quantity raw
and 3-sigma-cleaned statistics, five graphs, per-round details and a log.
It follows the file as the rig writes it. Without a window it prints
reports, writes the graphs as PNG images or the run as an HTML report.]])
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};tallyscope;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# tallyscope_VERSION_ARCH.deb, without a Debian revision.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER Veyrus)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the libraries the program links (libqt6widgets6,
# libqt6gui6, libqt6core6, libstdc++6, libc6) with their minimum versions.
# The platform plugins Qt loads at run time are not among them; on
# Debian 12 xcb (the window) and offscreen (the modes without one) ship in
# libqt6gui6 itself, so that dependency already brings them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Windows of their own in a Wayland session; without it Qt uses XWayland.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS qt6-wayland)

include(CPack)
