# The packages a user installs: a Debian package on Linux (cpack -G DEB), a zip of the
# program and its README on Windows (cpack -G ZIP). Both are made from what
# `cmake --install` installs.

set(CPACK_PACKAGE_NAME loadlane)
set(CPACK_PACKAGE_VENDOR "loadlane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "per-core CPU load monitor for X11")
# Whoever builds a package for others puts their own name here.
set(LOADLANE_PACKAGE_MAINTAINER "loadlane developers <loadlane-devel@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

# A build's debug information stays in the build tree; users get the program alone.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # One folder in the zip, named after the release, so that unpacking it next to another
  # release keeps both.
  set(CPACK_PACKAGE_FILE_NAME loadlane-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # loadlane_<version>_<arch>.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LOADLANE_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION x11)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The dependencies are those of the program's shared libraries, with the versions of
  # the symbols it uses, as dpkg-shlibdeps finds them: libc6 and libx11-6 (the C++
  # runtime is linked in; a build that links it shared adds libstdc++6 and libgcc-s1).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGE_DESCRIPTION [=[
loadlane shows how busy each processor core is. Once per interval it reads
the kernel's per-CPU counters and shows the busy percentage of every core and
of the whole machine in one small window: status lines, a history graph of
the overall load, a table with a bar per core, an interval entry and buttons
to refresh, stop, show example data and run a self test.

Every sample is also printed to standard output as a text frame, and can be
logged to a CSV file. Colour themes draw the window as shaded cards;
without one it is drawn flat. It needs nothing at run time but libX11.]=])
  # Debian wants manual pages and changelogs compressed and directories open to all;
  # `cmake --install` leaves them as they are for everyone else, so the package's staging
  # tree is put right before it is archived.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake)
endif()

include(CPack)
