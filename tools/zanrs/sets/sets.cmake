# SPDX-License-Identifier: Apache-2.0 OR MIT
# The set mode (recovery files beside the originals) inside zanrs_lib, and
# its tests. Included from tools/zanrs/CMakeLists.txt after zanrs_lib.
include(${CMAKE_CURRENT_LIST_DIR}/set_sources.cmake)
target_sources(zanrs_lib PRIVATE ${ZANRS_SET_SOURCES})
target_include_directories(zanrs_lib PUBLIC ${ZANRS_SET_DIR})
target_link_libraries(zanrs_lib PUBLIC zandistripe)
if(ZANDI_BUILD_TESTS)
  set(_sets_tests ${CMAKE_CURRENT_LIST_DIR}/../tests)
  add_executable(zanrs_sets_tests ${_sets_tests}/sets_test.cpp ${_sets_tests}/sets_support.cpp)
  target_link_libraries(zanrs_sets_tests PRIVATE zanrs_lib GTest::gtest_main)
  target_compile_options(zanrs_sets_tests PRIVATE ${ZANDI_WARNINGS})
  zandi_add_gtest(zanrs_sets_tests)
  add_test(NAME zanrs_sets_end_to_end
    COMMAND ${CMAKE_COMMAND} -DZANRS=$<TARGET_FILE:zanrs> "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DWINDOWS=${WIN32}
            -DWORK=${CMAKE_BINARY_DIR}/zanrs_sets_end_to_end -P ${_sets_tests}/sets_end_to_end.cmake)
  set_tests_properties(zanrs_sets_end_to_end PROPERTIES ENVIRONMENT "WINEDEBUG=-all")
endif()
