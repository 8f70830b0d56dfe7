# SPDX-License-Identifier: Apache-2.0 OR MIT
# Install: headers, libraries, CMake package, pkg-config file, licences.
# Every public header of include/, and the generated ones.
file(GLOB ZANDI_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h ${PROJECT_SOURCE_DIR}/include/*.hpp)
if(EXISTS ${ZANDI_GENERATED_INCLUDE}/zandi_version.h)
  list(APPEND ZANDI_PUBLIC_HEADERS ${ZANDI_GENERATED_INCLUDE}/zandi_version.h)
endif()
install(FILES ${ZANDI_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS zandi zancore EXPORT zandiTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT zandiTargets NAMESPACE zandi:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zandi)
include(CMakePackageConfigHelpers)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zandiConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/zandiConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zandi)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zandiConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zandiConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zandiConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/zandi)
zandi_install_pkgconfig(${PROJECT_SOURCE_DIR}/cmake/zandi.pc.in)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE-APACHE ${PROJECT_SOURCE_DIR}/LICENSE-MIT DESTINATION ${CMAKE_INSTALL_DOCDIR})
