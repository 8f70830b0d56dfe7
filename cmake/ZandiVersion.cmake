# SPDX-License-Identifier: Apache-2.0 OR MIT
# The version, read from the macros of include/zandi.h, the one place it is
# written. Include this file before project() to take the version from it:
#
#   include(cmake/ZandiVersion.cmake)
#   project(zandi VERSION ${ZANDI_VERSION} LANGUAGES C CXX)
#
# It sets ZANDI_VERSION ("8.1.0"), ZANDI_VERSION_MAJOR, _MINOR, _UPDATE and
# ZANDI_BUILD_NUMBER. Included again after project() (or only there), it
# checks that project(VERSION) agrees with the header, sets the library file
# names' version and generates the private zandi_build.h (the processor
# variant, for the version record).
set(_zandi_header ${CMAKE_CURRENT_LIST_DIR}/../include/zandi.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_zandi_header})
file(STRINGS ${_zandi_header} _zandi_lines REGEX "^#define ZANDI_VERSION_(MAJOR|MINOR|UPDATE|BUILD) +[0-9]+ *$")
foreach(_part MAJOR MINOR UPDATE BUILD)
  set(_value "")
  foreach(_line IN LISTS _zandi_lines)
    if(_line MATCHES "^#define ZANDI_VERSION_${_part} +([0-9]+)")
      set(_value ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(_value STREQUAL "")
    message(FATAL_ERROR "include/zandi.h has no line '#define ZANDI_VERSION_${_part} <number>'")
  endif()
  set(ZANDI_VERSION_${_part} ${_value})
endforeach()
set(ZANDI_VERSION ${ZANDI_VERSION_MAJOR}.${ZANDI_VERSION_MINOR}.${ZANDI_VERSION_UPDATE})
if(DEFINED ZANDI_BUILD_NUMBER AND NOT ZANDI_BUILD_NUMBER STREQUAL ZANDI_VERSION_BUILD)
  message(FATAL_ERROR "ZANDI_BUILD_NUMBER is ${ZANDI_BUILD_NUMBER}, include/zandi.h says "
                      "${ZANDI_VERSION_BUILD}: the build number is written in zandi.h only")
endif()
set(ZANDI_BUILD_NUMBER ${ZANDI_VERSION_BUILD})

if(NOT PROJECT_NAME STREQUAL "zandi")
  return()  # before project(zandi): the version is all that is wanted
endif()
if(NOT zandi_VERSION STREQUAL ZANDI_VERSION)
  message(FATAL_ERROR "project(VERSION) is ${zandi_VERSION}, include/zandi.h says ${ZANDI_VERSION}: "
                      "write project(zandi VERSION \${ZANDI_VERSION}) after including ZandiVersion.cmake")
endif()

# The private build header of the library's own sources. Builds made before
# the version moved into zandi.h generated a zandi_version.h here: remove it,
# so that nothing can pick up a stale copy.
set(ZANDI_GENERATED_INCLUDE ${CMAKE_BINARY_DIR}/generated/include)
file(REMOVE ${ZANDI_GENERATED_INCLUDE}/zandi_version.h)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zandi_build.h.in ${ZANDI_GENERATED_INCLUDE}/zandi_build.h @ONLY)
include_directories(${ZANDI_GENERATED_INCLUDE})

# Library file names carry the version: libzandi.so.MAJOR (MAJOR.MINOR.PATCH)
# on Linux; zandiCODE-MAJOR.MINOR.dll and zancore-MAJOR.MINOR.dll on Windows.
set(ZANDI_DLL_VERSION ${ZANDI_VERSION_MAJOR}.${ZANDI_VERSION_MINOR})
