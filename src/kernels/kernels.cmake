# SPDX-License-Identifier: Apache-2.0 OR MIT
# The library's kernel sets, their sources listed one by one (the stripe
# codec's kernels, stripe_*, belong to its own library).
#
#   zandi_add_kernel_layer(PREFIX OUT)
#     Object libraries PREFIX_choice (the choice of a set), PREFIX_dispatch
#     (a set's decoder and encoder kernels) and PREFIX_SET for every set of
#     ZANDI_KERNEL_SETS; OUT receives their names.
set(ZANDI_KERNEL_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZANDI_KERNEL_CHOICE_SOURCES ${ZANDI_KERNEL_DIR}/kernel_set.cpp)
set(ZANDI_KERNEL_DISPATCH_SOURCES ${ZANDI_KERNEL_DIR}/tower_kernels.cpp ${ZANDI_KERNEL_DIR}/encode_kernels.cpp)
set(ZANDI_KERNEL_SOURCES_scalar ${ZANDI_KERNEL_DIR}/scalar/tower_scalar.cpp ${ZANDI_KERNEL_DIR}/scalar/encode_scalar.cpp)
set(ZANDI_KERNEL_SOURCES_ssse3 ${ZANDI_KERNEL_DIR}/ssse3/tower_ssse3.cpp ${ZANDI_KERNEL_DIR}/ssse3/encode_ssse3.cpp)
set(ZANDI_KERNEL_SOURCES_avx2 ${ZANDI_KERNEL_DIR}/avx2/tower_avx2.cpp ${ZANDI_KERNEL_DIR}/avx2/encode_avx2.cpp)
set(ZANDI_KERNEL_SOURCES_gfni ${ZANDI_KERNEL_DIR}/gfni/tower_gfni.cpp)

function(zandi_add_kernel_layer prefix out)
  zandi_kernel_objects(${prefix}_choice scalar ${ZANDI_KERNEL_CHOICE_SOURCES})
  zandi_kernel_objects(${prefix}_dispatch scalar ${ZANDI_KERNEL_DISPATCH_SOURCES})
  set(_targets ${prefix}_choice ${prefix}_dispatch)
  foreach(_set IN LISTS ZANDI_KERNEL_SETS)
    if(ZANDI_KERNEL_SOURCES_${_set})
      zandi_kernel_objects(${prefix}_${_set} ${_set} ${ZANDI_KERNEL_SOURCES_${_set}})
      list(APPEND _targets ${prefix}_${_set})
    endif()
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()
