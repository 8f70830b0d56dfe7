# SPDX-License-Identifier: Apache-2.0 OR MIT
# Compiles checkout.c (C99) and checkout.cpp (C++17) with -I INCLUDE as the
# only include directory, links them with LIBRARY and, when RUN is on, runs
# them. Each program includes every public header and checks the version
# macros against the library's version record.
# FLAGS are the build's own compiler flags (-m32, sanitizers).
#   cmake -DC_COMPILER=… -DCXX_COMPILER=… -DFLAGS=… -DINCLUDE=… -DLIBRARY=… -DSOURCE=… -DWORK=…
#         -DRUN=ON|OFF -P headers_from_checkout.cmake
file(MAKE_DIRECTORY ${WORK})
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
get_filename_component(libdir ${LIBRARY} DIRECTORY)
foreach(program c cpp)
  if(program STREQUAL "c")
    set(command ${C_COMPILER} -std=c99)
  else()
    set(command ${CXX_COMPILER} -std=c++17)
  endif()
  set(out ${WORK}/checkout_${program})
  if(WIN32 OR LIBRARY MATCHES "\\.a$")
    set(rpath)
  else()
    set(rpath -Wl,-rpath,${libdir})
  endif()
  execute_process(COMMAND ${command} ${flags} -Wall -Wextra -Werror -I${INCLUDE} ${SOURCE}/checkout.${program}
                          -o ${out} ${LIBRARY} ${rpath}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "checkout.${program} does not build with -I include alone:\n${output}")
  endif()
  if(RUN)
    execute_process(COMMAND ${out} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "checkout_${program} failed (${result}):\n${output}")
    endif()
  endif()
  message(STATUS "checkout.${program}: built${output}")
endforeach()
