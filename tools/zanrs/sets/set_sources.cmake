# SPDX-License-Identifier: Apache-2.0 OR MIT
# The set mode's sources: the recovery-file format and reader (no codec, for
# the fuzz target) and the rest, which needs libzandistripe.
set(ZANRS_SET_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZANRS_SET_FORMAT_SOURCES ${ZANRS_SET_DIR}/set_format.cpp ${ZANRS_SET_DIR}/set_reader.cpp)
set(ZANRS_SET_SOURCES ${ZANRS_SET_FORMAT_SOURCES}
  ${ZANRS_SET_DIR}/tree.cpp ${ZANRS_SET_DIR}/stripe_code.cpp ${ZANRS_SET_DIR}/set_protect.cpp
  ${ZANRS_SET_DIR}/set_repair.cpp ${ZANRS_SET_DIR}/rebuilt_blocks.cpp ${ZANRS_SET_DIR}/set_cli.cpp
  ${ZANRS_SET_DIR}/moved_blocks.cpp ${ZANRS_SET_DIR}/file_hash.cpp)
