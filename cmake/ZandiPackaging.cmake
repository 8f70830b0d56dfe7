# SPDX-License-Identifier: Apache-2.0 OR MIT
# Debian packages of an install to a system prefix, made by CPack's External
# generator with this file as its script (the packages preset:
# `cmake --workflow --preset packages`):
#   libzandiMAJOR  the shared libraries (every lib*.so.MAJOR* installed),
#   libzandi-dev   headers, CMake package, pkg-config file, link names,
#                  static archives if any,
#   zanrs          the tool and its manual page.
# Files are assigned by where they are installed, not by target, so a
# library that a later folder adds to the zandiTargets export is packaged
# without a change here. Each package carries the licence (copyright), a
# changelog, md5sums and dependencies from dpkg-shlibdeps; the library
# package has its shlibs file and the ldconfig trigger.

if(NOT DEFINED CPACK_TEMPORARY_DIRECTORY)
  # ---- Configure time: the CPack settings the script below reads. ---------
  if(WIN32 OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
  endif()
  if(CMAKE_LIBRARY_ARCHITECTURE STREQUAL "i386-linux-gnu")
    set(_debArch i386)
  else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _debArch
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_MONOLITHIC_INSTALL ON)
  # Installed with DESTDIR, so files that name the prefix (zandi.pc) name
  # /usr and not the staging directory.
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_ZANDI_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(CPACK_ZANDI_SOVERSION ${PROJECT_VERSION_MAJOR})
  set(CPACK_ZANDI_ARCH "${_debArch}")
  foreach(_dir BINDIR LIBDIR MANDIR DOCDIR)
    set(CPACK_ZANDI_${_dir} ${CMAKE_INSTALL_${_dir}})
  endforeach()
  set(CPACK_ZANDI_STRIP "${CMAKE_STRIP}")
  include(CPack)
  return()
endif()

# ---- Package time (cpack runs this with the staged install). --------------
if(NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(WARNING "Debian packages for the prefix ${CPACK_PACKAGING_INSTALL_PREFIX}: "
                  "they are meant for /usr without a run path (the packages preset)")
endif()
set(_version ${CPACK_PACKAGE_VERSION})
set(_arch ${CPACK_ZANDI_ARCH})
set(_stage ${CPACK_TEMPORARY_DIRECTORY})
set(_work ${CPACK_TOPLEVEL_DIRECTORY}/deb)
set(_runtime libzandi${CPACK_ZANDI_SOVERSION})
set(_dev libzandi-dev)
set(_tool zanrs)
set(_packages ${_runtime} ${_dev} ${_tool})
file(REMOVE_RECURSE ${_work})

# Install directories relative to the staging root.
string(REGEX REPLACE "^/" "" _prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")
foreach(_dir BINDIR LIBDIR MANDIR DOCDIR)
  if(IS_ABSOLUTE "${CPACK_ZANDI_${_dir}}")
    string(REGEX REPLACE "^/" "" _${_dir} "${CPACK_ZANDI_${_dir}}")
  else()
    set(_${_dir} "${_prefix}/${CPACK_ZANDI_${_dir}}")
  endif()
endforeach()
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" _libRe "${_LIBDIR}")

function(zandi_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${_out}${_err}")
  endif()
  set(zandi_run_output "${_out}" PARENT_SCOPE)
endfunction()

function(zandi_is_elf file result)
  set(${result} OFF PARENT_SCOPE)
  if(NOT IS_SYMLINK ${file})
    file(READ ${file} _head LIMIT 4 HEX)
    if(_head STREQUAL "7f454c46")
      set(${result} ON PARENT_SCOPE)
    endif()
  endif()
endfunction()

# Split the staged files among the packages.
file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE ${_stage} ${_stage}/*)
foreach(_f IN LISTS _files)
  set(_to "${_f}")
  if(_f MATCHES "^${_libRe}/lib[^/]*\\.so\\.[0-9]")
    set(_pkg ${_runtime})
  elseif(_f MATCHES "^${_BINDIR}/" OR _f MATCHES "^${_MANDIR}/")
    set(_pkg ${_tool})
  elseif(_f MATCHES "^${_DOCDIR}/LICENSE-")
    continue() # the copyright file of every package holds the licence
  elseif(_f MATCHES "^${_DOCDIR}/(.*)")
    set(_pkg ${_dev})
    set(_to "${_prefix}/share/doc/${_dev}/${CMAKE_MATCH_1}")
  else()
    set(_pkg ${_dev})
  endif()
  get_filename_component(_dir "${_work}/${_pkg}/${_to}" DIRECTORY)
  file(MAKE_DIRECTORY "${_dir}")
  file(RENAME "${_stage}/${_f}" "${_work}/${_pkg}/${_to}")
endforeach()

# The licence text: Apache-2.0 from the system's common licences, MIT in
# full (the system has no copy of it), in the machine-readable format.
file(READ ${CPACK_ZANDI_SOURCE_DIR}/LICENSE-MIT _mit)
string(REGEX MATCH "Copyright[^\n]*" _holder "${_mit}")
string(REGEX REPLACE "^Copyright (\\([cC]\\) )?" "" _holder "${_holder}")
string(REGEX REPLACE "^MIT License\n+" "" _mit "${_mit}")
string(REGEX REPLACE "\n+$" "" _mit "${_mit}")
string(REGEX REPLACE "\n\n" "\n.\n" _mit "${_mit}")
string(REGEX REPLACE "\n" "\n " _mit "${_mit}")
set(_copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: zandi

Files: *
Copyright: ${_holder}
License: Apache-2.0 or MIT

License: Apache-2.0
 Licensed under the Apache License, Version 2.0 (the \"License\"); you may not
 use this software except in compliance with the License.
 .
 On Debian systems, the full text of the Apache License, Version 2.0 can be
 found in the file `/usr/share/common-licenses/Apache-2.0'.

License: MIT
 ${_mit}
")
set(_maintainer "The zandi developers <zandi-devel@lists.zandi.dev>")
string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(_changelog "zandi (${_version}) unstable; urgency=medium

  * zandi ${_version}, packaged from its source tree.

 -- ${_maintainer}  ${_date}
")

set(_about " zandi provides arithmetic in the finite fields GF(2^m), m = 1..8,
 polynomials over them and full-length Reed-Solomon codes with a systematic
 encoder and errors-and-erasures decoders, vectorised for every GF(2^8)
 field, behind a plain C interface with a header-only C++ layer.")
set(_summary_${_runtime} "Reed-Solomon coding library - shared libraries")
set(_section_${_runtime} libs)
set(_more_${_runtime} " .\n This package holds the shared libraries.")
set(_summary_${_dev} "Reed-Solomon coding library - development files")
set(_section_${_dev} libdevel)
set(_more_${_dev} " .\n This package holds the C and C++ headers, the CMake package\n (find_package(zandi)) and the pkg-config file.")
set(_summary_${_tool} "protect files against damage with Reed-Solomon codes")
set(_section_${_tool} utils)
set(_more_${_tool} " .\n zanrs writes a protected copy of a file (data, parity, a check per unit\n and several copies of its header) and repairs or verifies it later.")

# Ownership, modes, stripping, compressed manual pages.
foreach(_pkg IN LISTS _packages)
  set(_root ${_work}/${_pkg})
  file(MAKE_DIRECTORY ${_root}/${_prefix}/share/doc/${_pkg} ${_root}/DEBIAN)
  file(WRITE ${_root}/${_prefix}/share/doc/${_pkg}/copyright "${_copyright}")
  file(WRITE ${_root}/${_prefix}/share/doc/${_pkg}/changelog "${_changelog}")
  file(GLOB _man ${_root}/${_MANDIR}/man*/*)
  foreach(_f IN LISTS _man ITEMS ${_root}/${_prefix}/share/doc/${_pkg}/changelog)
    if(NOT _f MATCHES "\\.gz$")
      zandi_run(gzip -9nf ${_f})
    endif()
  endforeach()
  # Modes 0755 for directories and 0644 for files (programs 0755 below);
  # symbolic links keep theirs (a link name may point into another package).
  file(GLOB_RECURSE _all LIST_DIRECTORIES true ${_root}/*)
  foreach(_f IN LISTS _all)
    if(IS_SYMLINK ${_f})
    elseif(IS_DIRECTORY ${_f})
      file(CHMOD ${_f} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      file(CHMOD ${_f} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
  file(CHMOD ${_root} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  file(GLOB_RECURSE _all LIST_DIRECTORIES false ${_root}/${_prefix}/*)
  foreach(_f IN LISTS _all)
    zandi_is_elf(${_f} _elf)
    if(_elf AND CPACK_ZANDI_STRIP)
      if(_f MATCHES "\\.so(\\.|$)")
        zandi_run(${CPACK_ZANDI_STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded ${_f})
      else()
        zandi_run(${CPACK_ZANDI_STRIP} --remove-section=.comment --remove-section=.note ${_f})
      endif()
    endif()
  endforeach()
  file(GLOB _programs ${_root}/${_BINDIR}/*)
  if(_programs)
    file(CHMOD ${_programs} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
         WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

# The library package's shlibs file (one line per SONAME) and ldconfig trigger.
file(GLOB _sonames RELATIVE ${_work}/${_runtime}/${_LIBDIR} ${_work}/${_runtime}/${_LIBDIR}/lib*.so.*)
set(_shlibs "")
foreach(_name IN LISTS _sonames)
  if(_name MATCHES "^(lib.*)\\.so\\.([0-9]+)$")
    string(APPEND _shlibs "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${_runtime} (>= ${_version})\n")
  endif()
endforeach()
file(WRITE ${_work}/${_runtime}/DEBIAN/shlibs "${_shlibs}")
file(WRITE ${_work}/${_runtime}/DEBIAN/triggers "activate-noawait ldconfig\n")

# dpkg-shlibdeps works in a tree laid out as a source package's build:
# debian/control naming the packages, debian/PACKAGE holding each one.
file(MAKE_DIRECTORY ${_work}/debian)
set(_stanzas "Source: zandi\n")
foreach(_pkg IN LISTS _packages)
  string(APPEND _stanzas "\nPackage: ${_pkg}\nArchitecture: any\n")
  file(CREATE_LINK ../${_pkg} ${_work}/debian/${_pkg} SYMBOLIC)
endforeach()
file(WRITE ${_work}/debian/control "${_stanzas}")

set(_depends_${_dev} "${_runtime} (= ${_version})")
set(_built "")
foreach(_pkg IN LISTS _packages)
  set(_root ${_work}/${_pkg})
  file(GLOB_RECURSE _all LIST_DIRECTORIES false ${_root}/${_prefix}/*)
  set(_elves "")
  set(_md5 "")
  set(_kib 0)
  foreach(_f IN LISTS _all)
    if(IS_SYMLINK ${_f})
      continue()
    endif()
    zandi_is_elf(${_f} _elf)
    if(_elf)
      list(APPEND _elves -e${_f})
    endif()
    file(MD5 ${_f} _sum)
    file(RELATIVE_PATH _rel ${_root} ${_f})
    string(APPEND _md5 "${_sum}  ${_rel}\n")
    file(SIZE ${_f} _size)
    math(EXPR _kib "${_kib} + (${_size} + 1023) / 1024")
  endforeach()
  file(WRITE ${_root}/DEBIAN/md5sums "${_md5}")
  set(_depends "${_depends_${_pkg}}")
  if(_elves)
    execute_process(COMMAND dpkg-shlibdeps -O -l${_work}/${_runtime}/${_LIBDIR} ${_elves}
                    WORKING_DIRECTORY ${_work} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "dpkg-shlibdeps for ${_pkg}: ${_err}")
    endif()
    string(REGEX MATCH "shlibs:Depends=([^\n]*)" _ignored "${_out}")
    # A package's own libraries are no dependency of it.
    string(REGEX REPLACE "(^|, )${_pkg} \\([^)]*\\)" "" _shdeps "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^, " "" _shdeps "${_shdeps}")
    if(_shdeps)
      if(_depends)
        string(APPEND _depends ", ")
      endif()
      string(APPEND _depends "${_shdeps}")
    endif()
  endif()
  set(_control "Package: ${_pkg}
Source: zandi
Version: ${_version}
Architecture: ${_arch}
Maintainer: ${_maintainer}
Installed-Size: ${_kib}
")
  if(_depends)
    string(APPEND _control "Depends: ${_depends}\n")
  endif()
  if(NOT _pkg STREQUAL _tool)
    string(APPEND _control "Multi-Arch: same\n")
  endif()
  string(APPEND _control "Section: ${_section_${_pkg}}
Priority: optional
Description: ${_summary_${_pkg}}
${_about}
${_more_${_pkg}}
")
  file(WRITE ${_root}/DEBIAN/control "${_control}")
  file(GLOB _controlFiles ${_root}/DEBIAN/*)
  file(CHMOD ${_controlFiles} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  set(_deb ${CPACK_PACKAGE_DIRECTORY}/${_pkg}_${_version}_${_arch}.deb)
  zandi_run(dpkg-deb --root-owner-group -Zxz --build ${_root} ${_deb})
  list(APPEND _built ${_deb})
  message(STATUS "Debian package ${_deb}")
endforeach()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${_built})
