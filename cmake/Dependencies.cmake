# SPDX-License-Identifier: GPL-3.0-or-later
# Every library the project builds on, looked up once here for all folders (the Debian 12
# packages scripts/setup installs). Included by the top-level CMakeLists.txt, so that the
# imported targets are seen in every folder below it.
find_package(PkgConfig REQUIRED)

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Widgets)
# Playing loops through the system's audio output.
find_package(Qt5 5.15 REQUIRED COMPONENTS Multimedia)
# The preset editor asks the X server for the mouse buttons; other systems have no X server.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  find_package(Qt5 5.15 REQUIRED COMPONENTS X11Extras)
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
  # Discovery enumerates the pedal's disks through udev.
  pkg_check_modules(LIBUDEV REQUIRED IMPORTED_TARGET libudev)
endif()

# WAV files (audio transfer; the audio tests and benchmark write and read them too).
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# The disk utility's property lists (macOS discovery).
find_package(pugixml REQUIRED)
# Backup archives and their checksums.
find_package(LibArchive REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
# Header-only: the command-line tool's arguments, and JSON (backup manifests, the tool's output).
find_package(CLI11 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
# The disk broker's protocol: XML-RPC values, HTTP on the client (libcurl), the server's
# HTTP layer (libmicrohttpd).
include(${CMAKE_CURRENT_LIST_DIR}/XmlRpcC.cmake)
find_package(CURL REQUIRED)
pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd>=0.9.75)

if(CUEBENCH_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
  # Linux udev enumeration against a recorded test bed.
  pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)
endif()
