# SPDX-License-Identifier: Apache-2.0 OR MIT
# The real zanrs program end to end, run with `cmake -P`:
#   -DZANRS=<program> -DEMULATOR=<wine when cross-built, else empty> -DWORK=<scratch directory>
# Usage error, a round trip with encode, verify and decode, the same through
# standard input and output, a refusal (one line, no usage text), and a file
# that is not protected, each with its exit status.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

include(${CMAKE_CURRENT_LIST_DIR}/end_to_end_support.cmake)

# About 100 KB of text: several groups of codewords.
string(RANDOM LENGTH 997 RANDOM_SEED 7 piece)
string(REPEAT "${piece}\n" 100 text)
file(WRITE ${WORK}/data.txt "${text}")

zanrs(2)
expect_said("usage: zanrs encode")
zanrs(0 encode -n 204 -k 188 data.txt data.zrs)
zanrs(0 verify data.zrs)
expect_said("clean")
zanrs(0 decode data.zrs back.txt)
compare(data.txt back.txt)

# Standard input and output: - as IN and OUT.
execute_process(COMMAND ${EMULATOR} ${ZANRS} encode - - WORKING_DIRECTORY ${WORK}
                INPUT_FILE ${WORK}/data.txt OUTPUT_FILE ${WORK}/piped.zrs RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zanrs encode - -: exit status ${rc}\n${err}")
endif()
execute_process(COMMAND ${EMULATOR} ${ZANRS} decode - - WORKING_DIRECTORY ${WORK}
                INPUT_FILE ${WORK}/piped.zrs OUTPUT_FILE ${WORK}/piped.txt RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zanrs decode - -: exit status ${rc}\n${err}")
endif()
compare(data.txt piped.txt)

# IN and OUT the same file: refused in one line, and the file left alone.
zanrs(2 decode data.zrs data.zrs)
if(NOT said STREQUAL "zanrs: IN and OUT must be different files\n")
  message(FATAL_ERROR "expected one line of refusal, got:\n${said}")
endif()
zanrs(0 verify --quiet data.zrs)

# A file that is not protected: exit 3, and no OUT made.
file(WRITE ${WORK}/plain.txt "${piece}")
zanrs(3 decode plain.txt out.txt)
expect_said("not a protected file")
if(EXISTS ${WORK}/out.txt)
  message(FATAL_ERROR "decode created its output from a file that is not protected")
endif()
file(REMOVE_RECURSE ${WORK})
