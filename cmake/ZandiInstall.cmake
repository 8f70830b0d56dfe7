# SPDX-License-Identifier: Apache-2.0 OR MIT
# Install: headers, libraries, CMake package, pkg-config file, licences, the
# manual page of zanrs; the same package for the build tree itself; and the
# Debian packages (ZandiPackaging.cmake).
# Every public header of include/.
file(GLOB ZANDI_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h ${PROJECT_SOURCE_DIR}/include/*.hpp)
install(FILES ${ZANDI_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS zandi zancore EXPORT zandiTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT zandiTargets NAMESPACE zandi:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zandi)
include(CMakePackageConfigHelpers)
set(_zandiPackageStage ${CMAKE_CURRENT_BINARY_DIR}/install-package)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zandiConfig.cmake.in ${_zandiPackageStage}/zandiConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zandi)
write_basic_package_version_file(${_zandiPackageStage}/zandiConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${_zandiPackageStage}/zandiConfig.cmake ${_zandiPackageStage}/zandiConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zandi)
zandi_install_pkgconfig(${PROJECT_SOURCE_DIR}/cmake/zandi.pc.in)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE-APACHE ${PROJECT_SOURCE_DIR}/LICENSE-MIT DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET zanrs)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/zanrs.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The build tree as a package: zandiConfig.cmake, its version file and
# zandi.pc at the top of the build directory name the targets and files of
# this build, so another project can use it without an install
# (CMAKE_PREFIX_PATH or zandi_DIR = the build directory; PKG_CONFIG_PATH
# likewise). Every target of the install export is in it, whichever folder
# adds it.
export(EXPORT zandiTargets NAMESPACE zandi:: FILE ${CMAKE_BINARY_DIR}/zandiTargets.cmake)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zandiConfig.cmake.in ${CMAKE_BINARY_DIR}/zandiConfig.cmake
  INSTALL_DESTINATION . INSTALL_PREFIX ${CMAKE_BINARY_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/zandiConfigVersion.cmake COMPATIBILITY SameMajorVersion)

include(${CMAKE_CURRENT_LIST_DIR}/ZandiPackaging.cmake)
