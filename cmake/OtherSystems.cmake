# SPDX-License-Identifier: GPL-3.0-or-later
# The sources a Windows and a macOS build of a target take, recorded on the target for the
# compile checks in tests/compile: this machine builds for Linux only.
#
#   cuebench_other_systems(<target> [LINUX <sources>] [POSIX <sources>]
#                                   [WINDOWS <sources>] [MACOS <sources>])
#
# The target's own sources (this build's) are taken by every system except those named under
# LINUX (Linux only) and POSIX (Linux and macOS, not Windows); WINDOWS and MACOS name the
# sources only those systems take. Relative paths are taken from the target's folder.
function(cuebench_other_systems target)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINUX;POSIX;WINDOWS;MACOS" ${ARGN})
  get_target_property(folder ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  foreach(list sources ARG_LINUX ARG_POSIX ARG_WINDOWS ARG_MACOS)
    set(absolute)
    foreach(source IN LISTS ${list})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE)
      list(APPEND absolute ${source})
    endforeach()
    set(${list} ${absolute})
  endforeach()
  set(windows ${sources})
  set(macos ${sources})
  if(ARG_LINUX OR ARG_POSIX)
    list(REMOVE_ITEM windows ${ARG_LINUX} ${ARG_POSIX})
  endif()
  if(ARG_LINUX)
    list(REMOVE_ITEM macos ${ARG_LINUX})
  endif()
  list(APPEND windows ${ARG_WINDOWS})
  list(APPEND macos ${ARG_MACOS})
  set_target_properties(${target} PROPERTIES CUEBENCH_WINDOWS_SOURCES "${windows}"
                                             CUEBENCH_MACOS_SOURCES "${macos}")
  set_property(GLOBAL APPEND PROPERTY CUEBENCH_OTHER_SYSTEMS_TARGETS ${target})
endfunction()
