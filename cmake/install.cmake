# SPDX-License-Identifier: Apache-2.0
# cmake --install: the header, the library, the tool with its man page and
# bash completion, a pkg-config file and a CMake package config giving the
# imported target trellane::trellane. The host stand-ins the library needs go
# in a folder of their own beside it.
# GNUInstallDirs is included at the top, for the targets defined before.
include(CMakePackageConfigHelpers)

set(TRELLANE_STAND_IN_DIR ${CMAKE_INSTALL_LIBDIR}/trellane)
set(TRELLANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/trellane)
set(TRELLANE_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Installed binaries find the stand-ins by their own place, and Debian's liblog
# (outside the default search path) by where the build linked it.
set_target_properties(trellane PROPERTIES
  INSTALL_RPATH "$ORIGIN/trellane"
  INSTALL_RPATH_USE_LINK_PATH ON)
set_target_properties(quarnel cutils_properties trellane_host_sysroot PROPERTIES
  INSTALL_RPATH_USE_LINK_PATH ON)
# The maker's stand-in finds the stand-in root beside it.
set_target_properties(quarnel PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS trellane EXPORT trellaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/trellane.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# In the export set too: consumers' links find them through it.
install(TARGETS quarnel cutils_properties trellane_host_sysroot EXPORT trellaneTargets
  LIBRARY DESTINATION ${TRELLANE_STAND_IN_DIR})
install(EXPORT trellaneTargets NAMESPACE trellane:: DESTINATION ${TRELLANE_CMAKE_DIR})

configure_package_config_file(cmake/trellaneConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/trellaneConfig.cmake INSTALL_DESTINATION ${TRELLANE_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/trellaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/trellaneConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/trellaneConfigVersion.cmake DESTINATION ${TRELLANE_CMAKE_DIR})

# The prefix is found from the file's own place, so that the tree can be
# installed anywhere (cmake --install --prefix) and moved.
file(RELATIVE_PATH TRELLANE_PC_TO_PREFIX /prefix/${TRELLANE_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" TRELLANE_PC_TO_PREFIX ${TRELLANE_PC_TO_PREFIX})
configure_file(cmake/trellane.pc.in ${CMAKE_CURRENT_BINARY_DIR}/trellane.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/trellane.pc DESTINATION ${TRELLANE_PKGCONFIG_DIR})

# The licence travels with every install, as a vendor tree expects.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Where Debian's man and bash-completion look for them.
if(TRELLANE_BUILD_TOOLS)
  install(FILES tools/trellane/trellane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES tools/trellane/trellane.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME trellane)
endif()
