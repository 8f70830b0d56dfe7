# SPDX-License-Identifier: Apache-2.0 OR MIT
# Run helpers of the zanrs end-to-end scripts (included by them; they run
# with `cmake -P` and set ZANRS, EMULATOR and WORK).

# Runs zanrs with the arguments in WORK and fails unless it exits with
# `expected`; what it printed is left in `said`.
function(zanrs expected)
  execute_process(COMMAND ${EMULATOR} ${ZANRS} ${ARGN} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected)
    message(FATAL_ERROR "zanrs ${ARGN}: exit status ${rc}, expected ${expected}\n${out}${err}")
  endif()
  set(said "${out}${err}" PARENT_SCOPE)
endfunction()

# Fails unless the two files (relative to WORK) hold the same bytes.
function(compare a b)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${a} ${b} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${b} differs from ${a}")
  endif()
endfunction()

# Fails unless the last run printed `text`.
function(expect_said text)
  string(FIND "${said}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${text}\" in:\n${said}")
  endif()
endfunction()
