# The distribution's compiler and linker flags, with every hardening feature turned on, for the
# builds that are shipped: `dpkg-buildflags` with DEB_BUILD_MAINT_OPTIONS=hardening=+all, as a
# Debian package's own build would get them. They bring the stack protector, _FORTIFY_SOURCE and
# format checks to every object, and read-only relocations bound at start (RELRO, BIND_NOW) to
# every program; programs are position independent through the compiler's default (PIE), and the
# static hook client through -static-pie (see src/CMakeLists.txt). Included before any target
# exists, so every library and program of the tree is built with them.
#
# On by default for a Release build, which is what `make package` configures; a sanitizer build
# leaves them out (the sanitizers replace the functions _FORTIFY_SOURCE checks).
set(distribution_flags_default OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT VELQUIST_SANITIZE)
  set(distribution_flags_default ON)
endif()
option(VELQUIST_DISTRIBUTION_FLAGS "Build with dpkg-buildflags' flags and hardening=+all"
       ${distribution_flags_default})

if(VELQUIST_DISTRIBUTION_FLAGS)
  find_program(VELQUIST_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  # Each call's flags land before CMake's own for the build type (-O3 -DNDEBUG for Release),
  # which therefore keep their say on optimisation.
  function(velquist_distribution_flags out kind)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${VELQUIST_DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE flags
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(${out} "${flags}" PARENT_SCOPE)
  endfunction()
  velquist_distribution_flags(cppflags CPPFLAGS)
  velquist_distribution_flags(cflags CFLAGS)
  velquist_distribution_flags(cxxflags CXXFLAGS)
  velquist_distribution_flags(ldflags LDFLAGS)
  string(APPEND CMAKE_C_FLAGS " ${cppflags} ${cflags}")
  string(APPEND CMAKE_CXX_FLAGS " ${cppflags} ${cxxflags}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${ldflags}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${ldflags}")
  string(APPEND CMAKE_MODULE_LINKER_FLAGS " ${ldflags}")
  message(STATUS "Distribution flags: ${cppflags} ${cxxflags} | ${ldflags}")
endif()
