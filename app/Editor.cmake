# The editor program, cuebench: start-up and the main window over the preset editor. It is
# built into EDITOR_PROGRAM_DIR with the shipped assets copied beside it, the layout that
# resource_path looks for first.
find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets)
add_executable(cuebench
  ${CMAKE_CURRENT_LIST_DIR}/LooperMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LMainWindow.cpp
)
set_target_properties(cuebench PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${EDITOR_PROGRAM_DIR})
target_link_libraries(cuebench PRIVATE PresetEditor AppShell Audio)
add_dependencies(cuebench editor-assets)
