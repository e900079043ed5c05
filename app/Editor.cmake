# The editor program, cuebench: start-up and the main window over the preset editor. It is
# built into EDITOR_PROGRAM_DIR with the shipped assets copied beside it, the layout that
# resource_path looks for first.
find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets)
add_library(MainWindow STATIC ${CMAKE_CURRENT_LIST_DIR}/LMainWindow.cpp)
set_target_properties(MainWindow PROPERTIES AUTOMOC ON)
target_include_directories(MainWindow PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(MainWindow PUBLIC PresetEditor AppShell)

add_executable(cuebench ${CMAKE_CURRENT_LIST_DIR}/LooperMain.cpp)
set_target_properties(cuebench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${EDITOR_PROGRAM_DIR})
target_link_libraries(cuebench PRIVATE MainWindow Audio)
add_dependencies(cuebench editor-assets)
