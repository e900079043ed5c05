# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack before it packs: the package's maintainer is whoever packs it, named as Debian's
# own packaging tools name them, by DEBFULLNAME and DEBEMAIL ("Name <address>" in DEBEMAIL alone
# works too). It goes into the Maintainer field and the changelog.
set(name "$ENV{DEBFULLNAME}")
set(address "$ENV{DEBEMAIL}")
if(address MATCHES "^(.*[^ ]) *<([^<>]*)>$")
  set(name "${CMAKE_MATCH_1}")
  set(address "${CMAKE_MATCH_2}")
endif()
if(name STREQUAL "" OR NOT address MATCHES "^[^ @<>]+@[^ @<>]+$")
  message(FATAL_ERROR
    "Who maintains this package? Set DEBFULLNAME to your name and DEBEMAIL to your mail "
    "address, then pack again (DEBFULLNAME='${name}', DEBEMAIL='$ENV{DEBEMAIL}').")
endif()
set(MAINTAINER "${name} <${address}>")
set(CPACK_PACKAGE_CONTACT "${MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MAINTAINER}")

set(PROJECT_VERSION "${CPACK_PACKAGE_VERSION}")
configure_file("${CPACK_CUEBENCH_CHANGELOG_IN}" "${CPACK_CUEBENCH_CHANGELOG}" @ONLY)
execute_process(COMMAND gzip -9nkf "${CPACK_CUEBENCH_CHANGELOG}" COMMAND_ERROR_IS_FATAL ANY)
