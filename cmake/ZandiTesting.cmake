# SPDX-License-Identifier: Apache-2.0 OR MIT
include(GoogleTest)

# Natively every test case is a ctest test of its own. Under an emulator
# (wine) each process start is costly, so each program runs once whole.
function(zandi_add_gtest target)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "WINEDEBUG=-all")
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
  endif()
endfunction()
