# SPDX-License-Identifier: Apache-2.0 OR MIT
# The set commands of the real zanrs program end to end, run with `cmake -P`:
#   -DZANRS=<program> -DEMULATOR=<wine or qemu when cross-built, else empty>
#   -DWINDOWS=<true for a Windows build> -DWORK=<scratch directory>
# protect a small tree, verify it, lose files, repair them; verify telling
# a recovery file from a protected file; the exit statuses. Under wine the
# paths are also given with backslashes.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/tree/sub/deeper ${WORK}/tree/empty)

include(${CMAKE_CURRENT_LIST_DIR}/end_to_end_support.cmake)

string(RANDOM LENGTH 997 RANDOM_SEED 11 piece)
string(REPEAT "${piece}\n" 60 text)
file(WRITE ${WORK}/tree/sub/deeper/text.txt "${text}")
file(WRITE ${WORK}/tree/sub/deeper/keep.txt "${text}")
file(WRITE "${WORK}/tree/with space.txt" "${piece}")
file(WRITE ${WORK}/tree/zero "")
file(WRITE ${WORK}/other.txt "${text}")
file(WRITE ${WORK}/piece.txt "${piece}")

zanrs(0 --help)
expect_said("zanrs protect [-r PERCENT]")

# Windows takes a backslash as a separator too.
if(WINDOWS)
  set(sub "tree\\sub")
else()
  set(sub "tree/sub")
endif()
zanrs(0 protect -r 20 ${sub} tree/zero "tree/with space.txt" tree/empty -o set.zrs)
expect_said("4 files")
zanrs(0 verify set.zrs)
expect_said("7 entries, 7 intact")
zanrs(0 verify -j 2 --json set.zrs)
expect_said("\"mode\":\"set\"")

file(REMOVE "${WORK}/tree/with space.txt" ${WORK}/tree/zero)
file(REMOVE_RECURSE ${WORK}/tree/empty)
zanrs(0 verify set.zrs)
expect_said("tree/with space.txt: missing, repairable")
zanrs(0 repair set.zrs)
expect_said("recreated")
compare(piece.txt "tree/with space.txt")
if(NOT EXISTS ${WORK}/tree/zero OR NOT IS_DIRECTORY ${WORK}/tree/empty)
  message(FATAL_ERROR "repair did not recreate the empty file and folder")
endif()
zanrs(0 verify set.zrs)
# A whole file lost is more than this small set's parity can rebuild.
file(REMOVE ${WORK}/tree/sub/deeper/text.txt)
zanrs(1 repair set.zrs)
expect_said("tree/sub/deeper/text.txt: missing, LOST: not repairable")

# A protected file still goes to the container commands; a file that is
# neither is not a recovery file for repair.
zanrs(0 encode other.txt other.zrs)
zanrs(0 verify other.zrs)
expect_said("clean")
zanrs(3 repair other.zrs)
zanrs(3 repair other.txt)
zanrs(2 protect tree)
zanrs(2 protect ../outside -o set.zrs)
expect_said("outside the directory of the recovery file")
