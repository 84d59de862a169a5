# The Debian package of the installed tree: `cmake --build <build> --target package`, which
# `make package` runs on a Release build. Included last from the top folder, as CPack wants.

# The packager puts their name in the package: VELQUIST_MAINTAINER, else Debian's DEBFULLNAME and
# DEBEMAIL, else the developers' own address.
set(VELQUIST_MAINTAINER "" CACHE STRING "The package's Maintainer field: Name <address>")
set(maintainer "${VELQUIST_MAINTAINER}")
if(NOT maintainer)
  if(NOT "$ENV{DEBEMAIL}" STREQUAL "")
    set(name "$ENV{DEBFULLNAME}")
    if(name STREQUAL "")
      set(name "Velquist packager")
    endif()
    set(maintainer "${name} <$ENV{DEBEMAIL}>")
  else()
    set(maintainer "The Velquist developers <developers@velquist.org>")
  endif()
endif()

# What Debian asks of every package's documentation folder: the copyright and, compressed, the
# changelog (of a native package: the version carries no Debian revision).
set(VELQUIST_MAINTAINER_FIELD "${maintainer}")
string(TIMESTAMP VELQUIST_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP VELQUIST_PACKAGE_YEAR "%Y" UTC)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright "${CMAKE_BINARY_DIR}/packaging/copyright" @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in "${CMAKE_BINARY_DIR}/packaging/changelog" @ONLY)
execute_process(COMMAND ${VELQUIST_GZIP} -9nc "${CMAKE_BINARY_DIR}/packaging/changelog"
                OUTPUT_FILE "${CMAKE_BINARY_DIR}/packaging/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
install(FILES "${CMAKE_BINARY_DIR}/packaging/copyright" "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
        DESTINATION share/doc/velquist)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/lintian-overrides" DESTINATION share/lintian/overrides
        RENAME velquist)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velquist)
set(CPACK_PACKAGE_VENDOR "The Velquist developers")
set(CPACK_PACKAGE_CONTACT "${maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "panel for the sessions of AI coding agents")
# The extended description (CPack puts the summary above it), in lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Velquist gathers the sessions of the AI coding agents running in your
terminals into one panel at the top edge of each screen, and answers their
permission requests through the hook client quorvel.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Installed stripped; the debug symbols stay in the build tree.
set(CPACK_STRIP_FILES TRUE)
# The libraries the programs link come from dpkg-shlibdeps; Qt's X11 platform plugin is loaded at
# run time, so no library names it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sound-theme-freedesktop")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/packaging/postinst;${CMAKE_SOURCE_DIR}/packaging/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
