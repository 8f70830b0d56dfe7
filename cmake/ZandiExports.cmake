# SPDX-License-Identifier: Apache-2.0 OR MIT
# Export control for the shared libraries, from one list per library
# (lines "ordinal name parameters [shared-implementation]"):
#  - Linux: a version script that exports exactly the listed names;
#  - Windows: a module-definition file with the ordinals, and the second
#    name of a shared implementation mapped to the first. 32-bit entries are
#    stdcall, decorated name@bytes (4 bytes a parameter) by the compiler and
#    exported undecorated; 64-bit Windows has one calling convention and no
#    decorations, so its names are exported as they are.
# Every library links the C++ runtime statically, so it needs only the C
# runtime, the operating system and (beyond the core library) zancore.
#
# File names: libNAME.so.MAJOR.MINOR.PATCH with SONAME libNAME.so.MAJOR on
# Linux; on Windows zandiCODE-MAJOR.MINOR.dll and NAME-MAJOR.MINOR.dll for
# 32-bit, zandi64CODE-MAJOR.MINOR.dll and NAME64-MAJOR.MINOR.dll for 64-bit,
# so the two can never be mistaken for one another on one PATH.
function(zandi_library_linking target exports_file)
  file(STRINGS ${exports_file} _lines REGEX "^[0-9]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${exports_file})
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_decorated ON)
  else()
    set(_decorated OFF)
  endif()
  set(_map "{\n  global:\n")
  set(_def "EXPORTS\n")
  set(_implib "EXPORTS\n")
  foreach(_line IN LISTS _lines)
    string(REPLACE " " ";" _f "${_line}")
    list(GET _f 0 _ord)
    list(GET _f 1 _name)
    list(GET _f 2 _args)
    list(LENGTH _f _n)
    set(_impl ${_name})
    if(_n GREATER 3)
      list(GET _f 3 _impl)
    endif()
    if(_decorated)
      math(EXPR _bytes "${_args} * 4")
      set(_suffix "@${_bytes}")
    else()
      set(_suffix "")
    endif()
    string(APPEND _map "    ${_name};\n")
    string(APPEND _implib "  ${_name}${_suffix} @${_ord}\n")
    if(_impl STREQUAL _name AND NOT _decorated)
      string(APPEND _def "  ${_name} @${_ord}\n")
    else()
      string(APPEND _def "  ${_name}=${_impl}${_suffix} @${_ord}\n")
    endif()
  endforeach()
  string(APPEND _map "  local: *;\n};\n")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}.map "${_map}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}.def "${_def}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}-implib.def "${_implib}")

  if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(_bits 64)
    else()
      set(_bits "")
    endif()
    if(target STREQUAL "zandi")
      set_target_properties(${target} PROPERTIES OUTPUT_NAME "zandi${_bits}${ZANDI_PROCESSOR_CODE}-${ZANDI_DLL_VERSION}")
    else()
      set_target_properties(${target} PROPERTIES OUTPUT_NAME "${target}${_bits}-${ZANDI_DLL_VERSION}")
    endif()
    set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a")
    target_link_options(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.def
      -static-libgcc -static-libstdc++ -static)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    if(_decorated)
      # The import library maps the stdcall-decorated names that callers'
      # compilers emit (name@bytes) to the undecorated exports. (Without
      # decorations the linker's own import library is already right.)
      target_link_options(${target} PRIVATE -Wl,--kill-at)
      find_program(ZANDI_DLLTOOL NAMES i686-w64-mingw32-dlltool dlltool REQUIRED)
      add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${ZANDI_DLLTOOL} -k -d ${CMAKE_CURRENT_BINARY_DIR}/${target}-implib.def
                -D $<TARGET_FILE_NAME:${target}> -l $<TARGET_LINKER_FILE:${target}>
        VERBATIM)
    endif()
  else()
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${CMAKE_CURRENT_BINARY_DIR}/${target}.map
      -static-libstdc++ -static-libgcc -Wl,--as-needed)
    if(NOT ZANDI_SANITIZE AND NOT ZANDI_TSAN)
      target_link_options(${target} PRIVATE -Wl,-z,defs)
    endif()
    set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  endif()
endfunction()
