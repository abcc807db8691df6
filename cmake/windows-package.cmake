# charveil-windows.zip: the screensaver, the tool, the data files and a short
# README on installing them.
set(package_dir ${CMAKE_BINARY_DIR}/charveil-windows)
set(package_zip ${CMAKE_BINARY_DIR}/charveil-windows.zip)
file(GLOB package_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*.asc)
set(package_data ${PROJECT_SOURCE_DIR}/assets/f001.fnt ${PROJECT_SOURCE_DIR}/assets/intro.clp ${package_pictures})
add_custom_command(
  OUTPUT ${package_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:charveil> $<TARGET_FILE:charveil-tool> ${package_data}
          ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${package_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/assets/README.md ${package_dir}/DATA-SOURCES.md
  COMMAND ${CMAKE_COMMAND} -E tar cf ${package_zip} --format=zip charveil-windows
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS charveil charveil-tool ${package_data} ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
          ${PROJECT_SOURCE_DIR}/assets/README.md
  VERBATIM)
add_custom_target(charveil-windows-zip ALL DEPENDS ${package_zip})
