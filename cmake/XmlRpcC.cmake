# SPDX-License-Identifier: GPL-3.0-or-later
# xmlrpc-c 1.33 (Debian 12) ships no pkg-config or CMake files, only xmlrpc-c-config: an
# interface target carries the link line of its client, which the broker uses too (for its
# values and documents; libmicrohttpd is its HTTP server).
if(NOT TARGET XmlRpcClient)
  find_program(XMLRPC_C_CONFIG xmlrpc-c-config REQUIRED)
  function(cuebench_xmlrpc_target name)
    execute_process(COMMAND ${XMLRPC_C_CONFIG} ${ARGN} --libs
                    OUTPUT_VARIABLE libs OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(libs UNIX_COMMAND "${libs}")
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${libs})
    if(CUEBENCH_SANITIZE)
      # xmlrpc-c's headers copy a default-constructed xmlrpc_c::fault, whose code_t is never
      # set, inside their own inline code; the enum check would stop every server and client.
      target_compile_options(${name} INTERFACE -fno-sanitize=enum)
    endif()
  endfunction()
  # The client's link line names -lcurl: libcurl4-openssl-dev must be installed.
  cuebench_xmlrpc_target(XmlRpcClient c++2 client)
endif()
