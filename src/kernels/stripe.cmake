# SPDX-License-Identifier: Apache-2.0 OR MIT
# The stripe codec's bulk kernels: one object library, zandi_stripe_kernels,
# holding the scalar set, every vector set this target can build (each
# source compiled with its own instruction-set flags only) and the dispatch
# by KernelSet. Link it (or take its objects) into the codec.
#
# Variables read: ZANDI_X86 (x86 target with vector sets), ZANDI_PORTABLE
# (scalar only), ZANDI_WARNINGS.
include_guard(GLOBAL)
include(CheckCXXCompilerFlag)

set(_zs_dir ${CMAKE_CURRENT_LIST_DIR})
set(_zs_sources ${_zs_dir}/generic/stripe_dispatch.cpp ${_zs_dir}/scalar/stripe_scalar.cpp)
set(_zs_defines)

if(NOT DEFINED ZANDI_X86)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86|x86)$" AND NOT ZANDI_PORTABLE)
    set(ZANDI_X86 ON)
  else()
    set(ZANDI_X86 OFF)
  endif()
endif()

# _zandi_stripe_set(NAME FILE FLAGS...): adds a set's source with its
# flags when the compiler takes them, and tells the dispatch it exists.
function(_zandi_stripe_set name file)
  set(_src ${_zs_dir}/${file})
  if(NOT EXISTS ${_src})
    return()
  endif()
  string(MAKE_C_IDENTIFIER "zandi_stripe_flags_${name}" _var)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_compiler_flag("${ARGN}" ${_var})
  if(NOT ${_var})
    return()
  endif()
  set_source_files_properties(${_src} PROPERTIES COMPILE_OPTIONS "${ARGN}")
  set(_zs_sources ${_zs_sources} ${_src} PARENT_SCOPE)
  string(TOUPPER ${name} _up)
  set(_zs_defines ${_zs_defines} ZANDI_STRIPE_HAVE_${_up}=1 PARENT_SCOPE)
endfunction()

if(ZANDI_X86)
  _zandi_stripe_set(ssse3 ssse3/stripe_ssse3.cpp -mssse3)
  _zandi_stripe_set(avx2 avx2/stripe_avx2.cpp -mavx2)
  _zandi_stripe_set(gfni gfni/stripe_gfni.cpp -mavx2 -mgfni)
  _zandi_stripe_set(avx512 avx512/stripe_avx512.cpp -mavx2 -mavx512f -mavx512bw -mavx512vl -mgfni)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$" AND NOT ZANDI_PORTABLE)
  # Advanced SIMD is part of every 64-bit ARM processor: no flag needed.
  _zandi_stripe_set(neon neon/stripe_neon.cpp -DZANDI_STRIPE_NEON_SOURCE=1)
endif()

add_library(zandi_stripe_kernels OBJECT ${_zs_sources})
target_include_directories(zandi_stripe_kernels PUBLIC ${_zs_dir}/..)
target_compile_definitions(zandi_stripe_kernels PRIVATE ${_zs_defines})
target_compile_options(zandi_stripe_kernels PRIVATE -fno-exceptions -fno-rtti ${ZANDI_WARNINGS})
set_target_properties(zandi_stripe_kernels PROPERTIES POSITION_INDEPENDENT_CODE ON)
