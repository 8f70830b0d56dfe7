# SPDX-License-Identifier: Apache-2.0 OR MIT
# The stripe codec's bulk kernels: one object library, zandi_stripe_kernels,
# holding the scalar set, every vector set this target can build (each
# source compiled with its own instruction-set flags only) and the dispatch
# by KernelSet. Link it (or take its objects) into the codec.
#
# Variables read: ZANDI_X86 (x86 target with vector sets), ZANDI_PORTABLE
# (scalar only), ZANDI_WARNINGS, and the kernel layer's flag rule and
# include root when loaded.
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

# The instruction-set flags of a set: the kernel layer's one rule where it
# is loaded (cmake/ZandiKernels.cmake), else the same flags here, for a
# project that builds these sources alone (the stripe bench).
function(_zandi_stripe_flags set out)
  if(COMMAND zandi_kernel_set_flags)
    zandi_kernel_set_flags(${set} _flags)
  elseif(set STREQUAL "ssse3")
    set(_flags -mssse3)
  elseif(set STREQUAL "avx2")
    set(_flags -mavx2)
  elseif(set STREQUAL "gfni")
    set(_flags -mavx2 -mgfni)
  elseif(set STREQUAL "avx512")
    set(_flags -mavx512f -mavx512bw -mavx512vl -mavx2 -mgfni)
  else()
    set(_flags "")
  endif()
  set(${out} "${_flags}" PARENT_SCOPE)
endfunction()

# _zandi_stripe_set(SET): adds SET's source (SET/stripe_SET.cpp) with the
# set's flags when the compiler takes them, and tells the dispatch it
# exists. The whole source runs only once its set was chosen.
function(_zandi_stripe_set set)
  set(_src ${_zs_dir}/${set}/stripe_${set}.cpp)
  if(NOT EXISTS ${_src})
    return()
  endif()
  _zandi_stripe_flags(${set} _flags)
  if(_flags)
    string(MAKE_C_IDENTIFIER "zandi_stripe_flags_${set}" _var)
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_compiler_flag("${_flags}" ${_var})
    if(NOT ${_var})
      return()
    endif()
    set_source_files_properties(${_src} PROPERTIES COMPILE_OPTIONS "${_flags}")
  endif()
  set(_zs_sources ${_zs_sources} ${_src} PARENT_SCOPE)
  string(TOUPPER ${set} _up)
  set(_zs_defines ${_zs_defines} ZANDI_STRIPE_HAVE_${_up}=1 PARENT_SCOPE)
endfunction()

if(ZANDI_X86)
  foreach(_set ssse3 avx2 gfni avx512)
    _zandi_stripe_set(${_set})
  endforeach()
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$" AND NOT ZANDI_PORTABLE)
  # Advanced SIMD is part of every 64-bit ARM processor: no flag needed.
  _zandi_stripe_set(neon)
endif()

add_library(zandi_stripe_kernels OBJECT ${_zs_sources})
# Kernel code sees only what the kernel layer lets it include, where the
# layer is loaded; users of the objects include kernels/generic/ from src/.
if(ZANDI_KERNEL_INCLUDE_ROOT)
  target_include_directories(zandi_stripe_kernels PRIVATE ${ZANDI_KERNEL_INCLUDE_ROOT}
    INTERFACE ${_zs_dir}/..)
else()
  target_include_directories(zandi_stripe_kernels PUBLIC ${_zs_dir}/..)
endif()
target_compile_definitions(zandi_stripe_kernels PRIVATE ${_zs_defines})
target_compile_options(zandi_stripe_kernels PRIVATE -fno-exceptions -fno-rtti ${ZANDI_WARNINGS})
set_target_properties(zandi_stripe_kernels PROPERTIES POSITION_INDEPENDENT_CODE ON)
