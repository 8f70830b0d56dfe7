# SPDX-License-Identifier: Apache-2.0 OR MIT
# Where the installed files find each other.
#
# RUNPATH: an installed library finds the core library beside it ($ORIGIN),
# and an installed program finds both libraries from the program directory
# ($ORIGIN/../lib or wherever LIBDIR lies relative to BINDIR), so nothing
# installed needs LD_LIBRARY_PATH, whatever the prefix. The entries are
# relative, so the tree may be moved as a whole. Every target installed by
# this project gets them; the build tree keeps its own absolute paths.
#
# A system prefix (/usr, as the Debian packages use) needs no run path, and
# its packaging rules forbid one: ZANDI_INSTALL_RPATH=OFF installs without.
option(ZANDI_INSTALL_RPATH "Give installed programs and libraries an \$ORIGIN-relative run path" ON)
if(NOT WIN32 AND ZANDI_INSTALL_RPATH)
  file(RELATIVE_PATH _zandiLibFromBin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set(CMAKE_INSTALL_RPATH "\$ORIGIN" "\$ORIGIN/${_zandiLibFromBin}")
endif()
if(NOT WIN32)
  # DT_RUNPATH rather than DT_RPATH, so LD_LIBRARY_PATH can still override.
  add_link_options(LINKER:--enable-new-dtags)
endif()

# zandi.pc, written when it is installed, so its prefix is the one given to
# `cmake --install --prefix` (or CMAKE_INSTALL_PREFIX when none is given).
# A second zandi.pc at the top of the build tree describes the build itself
# (the headers of the source tree, the libraries of the build), so a project
# can use a build without installing it (PKG_CONFIG_PATH=BUILD_DIR).
function(zandi_install_pkgconfig template)
  # First pass now: everything but the prefix, which stays a placeholder
  # for the second pass at install time.
  set(ZANDI_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
  foreach(_dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${_dir}}")
      set(ZANDI_PC_${_dir} "${CMAKE_INSTALL_${_dir}}")
    else()
      set(ZANDI_PC_${_dir} "\${prefix}/${CMAKE_INSTALL_${_dir}}")
    endif()
  endforeach()
  set(ZANDI_PC_CFLAGS "-I\${includedir}")
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(_dest "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  else()
    set(_dest "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  endif()
  set(_stage ${CMAKE_CURRENT_BINARY_DIR}/install-package/pkgconfig)
  configure_file(${template} ${_stage}/zandi.pc.in @ONLY)
  install(CODE "
    configure_file(\"${_stage}/zandi.pc.in\" \"${_stage}/zandi.pc\" @ONLY)
    file(INSTALL DESTINATION \"${_dest}\"
         TYPE FILE FILES \"${_stage}/zandi.pc\")")

  # The build tree's own: the include directories of the zandi target.
  set(ZANDI_PC_PREFIX "${CMAKE_BINARY_DIR}")
  set(ZANDI_PC_LIBDIR "${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}")
  set(ZANDI_PC_INCLUDEDIR "${PROJECT_SOURCE_DIR}/include")
  set(ZANDI_PC_CFLAGS "-I\${includedir}")
  configure_file(${template} ${CMAKE_BINARY_DIR}/zandi.pc @ONLY)
endfunction()
