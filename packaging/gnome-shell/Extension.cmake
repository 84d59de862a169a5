# The GNOME Shell extension in its two forms: GNOME 43-44 read the old imports style and GNOME 45
# and later only ES modules, so each form wraps the one shared service in its own head and tail.
# Both go to share/velquist/gnome-shell/<form>/<uuid> for the application to install for the user;
# the form named by VELQUIST_GNOME_SHELL_FORM is also installed system-wide for the package.
set(VELQUIST_GNOME_EXTENSION_UUID "windows@velquist.org")
# By default the form of the release the package is built on: Debian 12 ships GNOME 43, Debian 13
# and every later system GNOME 45 or newer.
cmake_host_system_information(RESULT distribution QUERY DISTRIB_ID DISTRIB_VERSION_ID)
if(distribution STREQUAL "debian;12")
  set(default_form "43")
else()
  set(default_form "45")
endif()
set(VELQUIST_GNOME_SHELL_FORM "${default_form}" CACHE STRING
    "The extension form the package installs system-wide: 43 (GNOME 43-44, Debian 12) or 45 (GNOME 45 and later)")

set(extension_source "${CMAKE_CURRENT_SOURCE_DIR}/gnome-shell")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${extension_source}/service.js" "${extension_source}/metadata.json.in"
  "${extension_source}/legacy-head.js" "${extension_source}/legacy-tail.js"
  "${extension_source}/modules-head.js" "${extension_source}/modules-tail.js")
file(READ "${extension_source}/service.js" extension_service)

foreach(form IN ITEMS 43 45)
  if(form STREQUAL "43")
    set(style legacy)
    set(shell_versions "\"43\", \"44\"")
  else()
    set(style modules)
    set(shell_versions "\"45\", \"46\", \"47\", \"48\"")
  endif()
  file(READ "${extension_source}/${style}-head.js" head)
  file(READ "${extension_source}/${style}-tail.js" tail)
  set(folder "${VELQUIST_BUILD_SHARE_DIR}/gnome-shell/${form}/${VELQUIST_GNOME_EXTENSION_UUID}")
  file(WRITE "${folder}/extension.js.new" "${head}${extension_service}${tail}")
  configure_file("${folder}/extension.js.new" "${folder}/extension.js" COPYONLY)
  file(REMOVE "${folder}/extension.js.new")
  configure_file("${extension_source}/metadata.json.in" "${folder}/metadata.json" @ONLY)
  install(FILES "${folder}/extension.js" "${folder}/metadata.json"
          DESTINATION "share/velquist/gnome-shell/${form}/${VELQUIST_GNOME_EXTENSION_UUID}")
  if(form STREQUAL VELQUIST_GNOME_SHELL_FORM)
    install(FILES "${folder}/extension.js" "${folder}/metadata.json"
            DESTINATION "share/gnome-shell/extensions/${VELQUIST_GNOME_EXTENSION_UUID}")
  endif()
endforeach()
