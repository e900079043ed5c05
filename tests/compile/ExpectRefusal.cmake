# SPDX-License-Identifier: GPL-3.0-or-later
# Runs COMMAND (a compiler call on a file that must not compile) and touches STAMP when it fails
# with a complaint matching EXPECTED; anything else (it compiles, or fails for another reason) is
# an error that shows the compiler's output.
#   cmake -D COMMAND=<compiler;args...> -D EXPECTED=<regex> -D STAMP=<file> -P ExpectRefusal.cmake
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "The compile check accepted a call it must refuse:\n  ${COMMAND}")
endif()
if(NOT output MATCHES "${EXPECTED}")
  message(FATAL_ERROR "The compile check failed, but not on the call it must refuse "
                      "(${EXPECTED}):\n${output}")
endif()
file(TOUCH ${STAMP})
