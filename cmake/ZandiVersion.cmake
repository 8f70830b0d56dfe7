# SPDX-License-Identifier: Apache-2.0 OR MIT
# The version headers, generated from project(VERSION) and the build number:
#  - zandi_version.h (public, installed): the version macros of zandi.h;
#  - zandi_build.h (private): the processor variant, for the version record.
# Every target of this build sees the directory that holds them.
set(ZANDI_GENERATED_INCLUDE ${CMAKE_BINARY_DIR}/generated/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zandi_version.h.in ${ZANDI_GENERATED_INCLUDE}/zandi_version.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zandi_build.h.in ${ZANDI_GENERATED_INCLUDE}/zandi_build.h @ONLY)
include_directories(${ZANDI_GENERATED_INCLUDE})

# Library file names carry the version: libzandi.so.MAJOR (MAJOR.MINOR.PATCH)
# on Linux; zandiCODE-MAJOR.MINOR.dll and zancore-MAJOR.MINOR.dll on Windows.
set(ZANDI_DLL_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
