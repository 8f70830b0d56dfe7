# SPDX-License-Identifier: Apache-2.0 OR MIT
# The kernel layer's build rules: each kernel set is compiled as object
# libraries of its own, with the set's one flag rule, and sees only the
# folders a kernel may include (kernels/, field/, frame/ and the public
# headers), so that an include of rs/, tower/ or any other layer from a
# kernel fails to build.
#
#   zandi_kernel_objects(NAME SET SOURCES...)
#     An object library NAME of SOURCES, compiled for kernel set SET
#     (scalar, ssse3, avx2, gfni, avx512, neon).
#   ZANDI_KERNEL_SETS
#     The sets this build compiles: scalar everywhere, the x86 vector sets
#     on x86 (not with ZANDI_PORTABLE).

# The include root of kernel code: links to the three source folders it may
# include, and nothing else of src/.
set(ZANDI_KERNEL_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/kernel-include)
file(MAKE_DIRECTORY ${ZANDI_KERNEL_INCLUDE_ROOT})
foreach(_folder kernels field frame)
  if(IS_SYMLINK ${ZANDI_KERNEL_INCLUDE_ROOT}/${_folder})
    file(REMOVE ${ZANDI_KERNEL_INCLUDE_ROOT}/${_folder})
  endif()
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${_folder} ${ZANDI_KERNEL_INCLUDE_ROOT}/${_folder} SYMBOLIC)
endforeach()

if(ZANDI_X86)
  set(ZANDI_KERNEL_SETS scalar ssse3 avx2 gfni)
else()
  set(ZANDI_KERNEL_SETS scalar)
endif()

# The instruction-set flags of a set. Everything in a set's object
# libraries runs only once its set was chosen, so the whole of each is
# compiled for it.
function(zandi_kernel_set_flags set out)
  if(set STREQUAL "scalar")
    set(_flags "")
  elseif(set STREQUAL "ssse3")
    set(_flags -mssse3)
  elseif(set STREQUAL "avx2")
    set(_flags -mavx2)
  elseif(set STREQUAL "gfni")
    set(_flags -mavx2 -mgfni)
  elseif(set STREQUAL "avx512")
    set(_flags -mavx512f -mavx512bw -mavx512vl -mavx2 -mgfni)
  elseif(set STREQUAL "neon")
    set(_flags "")
  else()
    message(FATAL_ERROR "unknown kernel set '${set}'")
  endif()
  set(${out} ${_flags} PARENT_SCOPE)
endfunction()

function(zandi_kernel_objects name set)
  zandi_kernel_set_flags(${set} _flags)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PRIVATE
    ${ZANDI_KERNEL_INCLUDE_ROOT} ${CMAKE_SOURCE_DIR}/include ${ZANDI_GENERATED_INCLUDE})
  target_compile_definitions(${name} PRIVATE ZANDI_BUILDING ZANCORE_STATIC)
  if(ZANDI_X86)
    target_compile_definitions(${name} PRIVATE ZANDI_HAVE_SSSE3=1)
  endif()
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti ${ZANDI_WARNINGS} ${_flags})
endfunction()
