# The real zanrs program end to end, run with `cmake -P`:
#   -DZANRS=<program> -DEMULATOR=<wine when cross-built, else empty> -DWORK=<scratch directory>
# Usage error, a round trip with encode, verify and decode, and a damaged
# header, each with its exit status.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(zanrs expected)
  execute_process(COMMAND ${EMULATOR} ${ZANRS} ${ARGN} WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected)
    message(FATAL_ERROR "zanrs ${ARGN}: exit status ${rc}, expected ${expected}\n${out}${err}")
  endif()
  set(said "${out}${err}" PARENT_SCOPE)
endfunction()

function(expect_said text)
  string(FIND "${said}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${text}\" in:\n${said}")
  endif()
endfunction()

# About 100 KB of text: several groups of codewords.
string(RANDOM LENGTH 997 RANDOM_SEED 7 piece)
string(REPEAT "${piece}\n" 100 text)
file(WRITE ${WORK}/data.txt "${text}")

zanrs(2)
expect_said("usage: zanrs encode")
zanrs(0 encode -n 204 -k 188 --interleave 4 data.txt data.zrs)
zanrs(0 verify data.zrs)
expect_said("0 blocks uncorrectable")
zanrs(0 decode data.zrs back.txt)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files data.txt back.txt WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "decode did not give back the original")
endif()

# The signature followed by anything but a sound header.
string(ASCII 13 10 26 signatureEnd)
file(WRITE ${WORK}/bad.zrs "ZANRS${signatureEnd} this header has been overwritten")
zanrs(2 decode bad.zrs out.txt)
expect_said("bad.zrs: offset 28: header damaged")
if(EXISTS ${WORK}/out.txt)
  message(FATAL_ERROR "decode created its output from a damaged header")
endif()
file(REMOVE_RECURSE ${WORK})
