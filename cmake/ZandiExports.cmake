# SPDX-License-Identifier: Apache-2.0 OR MIT
# Export control for the two shared libraries, from one list per library
# (lines "ordinal name parameters [shared-implementation]"):
#  - Linux: a version script that exports exactly the listed names;
#  - Windows: a module-definition file with the ordinals, undecorated names
#    for stdcall entries (4 bytes a parameter), and the second name of a
#    shared implementation mapped to the first.
# Both link the C++ runtime statically, so the libraries need only the C
# runtime, the operating system and (for zandi) the core library.
function(zandi_library_linking target exports_file)
  file(STRINGS ${exports_file} _lines REGEX "^[0-9]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${exports_file})
  set(_map "{\n  global:\n")
  set(_def "EXPORTS\n")
  set(_implib "EXPORTS\n")
  foreach(_line IN LISTS _lines)
    string(REPLACE " " ";" _f "${_line}")
    list(GET _f 0 _ord)
    list(GET _f 1 _name)
    list(GET _f 2 _args)
    math(EXPR _bytes "${_args} * 4")
    list(LENGTH _f _n)
    string(APPEND _map "    ${_name};\n")
    string(APPEND _implib "  ${_name}@${_bytes} @${_ord}\n")
    if(_n GREATER 3)
      list(GET _f 3 _impl)
      string(APPEND _def "  ${_name}=${_impl}@${_bytes} @${_ord}\n")
    else()
      string(APPEND _def "  ${_name}=${_name}@${_bytes} @${_ord}\n")
    endif()
  endforeach()
  string(APPEND _map "  local: *;\n};\n")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}.map "${_map}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}.def "${_def}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}-implib.def "${_implib}")

  if(WIN32)
    if(target STREQUAL "zandi")
      set_target_properties(${target} PROPERTIES OUTPUT_NAME "zandi${ZANDI_PROCESSOR_CODE}-${ZANDI_DLL_VERSION}")
    else()
      set_target_properties(${target} PROPERTIES OUTPUT_NAME "${target}-${ZANDI_DLL_VERSION}")
    endif()
    set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a")
    target_link_options(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.def
      -Wl,--kill-at -static-libgcc -static-libstdc++ -static)
    # The import library maps the stdcall-decorated names that callers'
    # compilers emit (name@bytes) to the undecorated exports.
    find_program(ZANDI_DLLTOOL NAMES i686-w64-mingw32-dlltool dlltool REQUIRED)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${ZANDI_DLLTOOL} -k -d ${CMAKE_CURRENT_BINARY_DIR}/${target}-implib.def
              -D $<TARGET_FILE_NAME:${target}> -l $<TARGET_LINKER_FILE:${target}>
      VERBATIM)
  else()
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${CMAKE_CURRENT_BINARY_DIR}/${target}.map
      -static-libstdc++ -static-libgcc -Wl,--as-needed)
    if(NOT ZANDI_SANITIZE AND NOT ZANDI_TSAN)
      target_link_options(${target} PRIVATE -Wl,-z,defs)
    endif()
    if(target STREQUAL "zandi")
      set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  endif()
endfunction()
