# SPDX-License-Identifier: Apache-2.0 OR MIT
# The zanrs engine's sources, for the tool and for the fuzz target.
set(ZANRS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZANRS_ENGINE_SOURCES
  ${ZANRS_DIR}/checksum.cpp ${ZANRS_DIR}/format.cpp ${ZANRS_DIR}/identity.cpp ${ZANRS_DIR}/codeword_codec.cpp ${ZANRS_DIR}/group_codec.cpp ${ZANRS_DIR}/column_window.cpp
  ${ZANRS_DIR}/pool.cpp ${ZANRS_DIR}/large_buffer.cpp ${ZANRS_DIR}/async_sink.cpp ${ZANRS_DIR}/data_hash.cpp ${ZANRS_DIR}/engine.cpp
  ${ZANRS_DIR}/protect.cpp ${ZANRS_DIR}/streamed_encode.cpp ${ZANRS_DIR}/container_reader.cpp ${ZANRS_DIR}/unit_scan.cpp ${ZANRS_DIR}/repair.cpp ${ZANRS_DIR}/legacy/legacy.cpp
  ${ZANRS_DIR}/legacy/v1.cpp ${ZANRS_DIR}/legacy/v1_format.cpp ${ZANRS_DIR}/legacy/v1_layout.cpp)
# XXH3 (the data hash) is compiled in from its header alone, Debian's
# libxxhash-dev; the header is copied into the build tree so that
# cross-compilers, which do not search the build machine's include
# folder, find it too.
find_path(ZANRS_XXHASH_DIR xxhash.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
configure_file(${ZANRS_XXHASH_DIR}/xxhash.h ${CMAKE_BINARY_DIR}/zanrs_xxhash/xxhash.h COPYONLY)
set_source_files_properties(${ZANRS_DIR}/data_hash.cpp PROPERTIES
  INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/zanrs_xxhash)
# The engine encodes and repairs groups through the stripe codec: whatever
# is built from these sources links libzandistripe.
