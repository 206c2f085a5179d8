# Installing puts the plug-in into the plug-in folder of whoever installs,
# not of whoever configured the tree: the default prefix "~/.mozilla" keeps
# its "~" until install time, when the install rule below puts that home in
# its place. A STRING, not a PATH: CMake would put the configuring home in
# place of a PATH's "~" at once. Include this before any subsystem, so that
# its rule is the first to run.

# Trees configured before the prefix kept its "~" stored the configuring
# user's own "$HOME/.mozilla" as a PATH, under this help text. Reconfiguring
# such a tree makes it the default of today. A prefix the user gave has
# another help text (CMake's own, or the command line's), or another value,
# and stays.
set(_old_default_help "Install prefix: the library goes to <prefix>/plugins")
get_property(_prefix_help CACHE CMAKE_INSTALL_PREFIX PROPERTY HELPSTRING)
if(NOT "$ENV{HOME}" STREQUAL "" AND _prefix_help STREQUAL _old_default_help
   AND CMAKE_INSTALL_PREFIX STREQUAL "$ENV{HOME}/.mozilla")
  set(_prefix_is_old_default TRUE)
endif()

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR _prefix_is_old_default)
  set(CMAKE_INSTALL_PREFIX "~/.mozilla" CACHE STRING
      "Install prefix: the library goes to <prefix>/plugins; a leading ~ is the installing user's home" FORCE)
endif()

install(CODE [[
  if(CMAKE_INSTALL_PREFIX MATCHES "^~(/|$)")
    if("$ENV{HOME}" STREQUAL "")
      message(FATAL_ERROR "HOME is not set: give the install prefix with --prefix")
    endif()
    string(REGEX REPLACE "^~" "$ENV{HOME}" CMAKE_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
  endif()
]])
