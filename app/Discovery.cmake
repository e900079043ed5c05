# Discovery front end (LooperManager): finds the pedal's disks on Linux and macOS, or the card
# images named in CUEBENCH_CARD_IMAGES. Qt-free, so that command-line tools can use it.
add_library(Discovery STATIC
  ${CMAKE_CURRENT_LIST_DIR}/LooperManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardImageCandidates.cpp
)
target_include_directories(Discovery PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(Discovery PUBLIC DiskIO)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBUDEV REQUIRED IMPORTED_TARGET libudev)
  target_sources(Discovery PRIVATE ${CMAKE_CURRENT_LIST_DIR}/UdevCandidates.cpp)
  target_link_libraries(Discovery PRIVATE PkgConfig::LIBUDEV)
else()
  target_sources(Discovery PRIVATE ${CMAKE_CURRENT_LIST_DIR}/NoUdevCandidates.cpp)
endif()
