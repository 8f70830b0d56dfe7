# SPDX-License-Identifier: Apache-2.0 OR MIT
# Where the installed files find each other.
#
# RUNPATH: an installed library finds the core library beside it ($ORIGIN),
# and an installed program finds both libraries from the program directory
# ($ORIGIN/../lib or wherever LIBDIR lies relative to BINDIR), so nothing
# installed needs LD_LIBRARY_PATH, whatever the prefix. The entries are
# relative, so the tree may be moved as a whole. Every target installed by
# this project gets them; the build tree keeps its own absolute paths.
if(NOT WIN32)
  file(RELATIVE_PATH _zandiLibFromBin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set(CMAKE_INSTALL_RPATH "\$ORIGIN" "\$ORIGIN/${_zandiLibFromBin}")
  # DT_RUNPATH rather than DT_RPATH, so LD_LIBRARY_PATH can still override.
  add_link_options(LINKER:--enable-new-dtags)
endif()

# zandi.pc, written when it is installed, so its prefix is the one given to
# `cmake --install --prefix` (or CMAKE_INSTALL_PREFIX when none is given).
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
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(_dest "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  else()
    set(_dest "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  endif()
  set(_stage ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig)
  configure_file(${template} ${_stage}/zandi.pc.in @ONLY)
  install(CODE "
    configure_file(\"${_stage}/zandi.pc.in\" \"${_stage}/zandi.pc\" @ONLY)
    file(INSTALL DESTINATION \"${_dest}\"
         TYPE FILE FILES \"${_stage}/zandi.pc\")")
endfunction()
