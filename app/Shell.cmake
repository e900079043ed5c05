# The application shell: settings, controller, connection, progress dialog.
find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets)
add_library(AppShell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DialogLoadProgress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LooperConnection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LooperConnectionAudio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LProgressBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Settings.cpp
)
set_target_properties(AppShell PROPERTIES AUTOMOC ON)
target_include_directories(AppShell PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(AppShell PUBLIC Model Discovery BrokerProxy Qt5::Widgets)
# Audio import and export of the connection.
target_link_libraries(AppShell PUBLIC PresetAudio)
