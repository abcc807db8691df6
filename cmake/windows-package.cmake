# charveil-windows.zip and charveil-setup.exe: the screensaver and the tool (stripped), the data files,
# the README and the licence (CRLF line endings, for Notepad) and where the data come from. The setup
# program is made by NSIS's makensis from packaging/windows/charveil.nsi.
set(package_dir ${CMAKE_BINARY_DIR}/charveil-windows)
set(package_zip ${CMAKE_BINARY_DIR}/charveil-windows.zip)
set(package_setup ${CMAKE_BINARY_DIR}/charveil-setup.exe)
set(package_texts ${CMAKE_BINARY_DIR}/package-texts)
file(GLOB package_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*.asc)
set(package_data ${PROJECT_SOURCE_DIR}/assets/f001.fnt ${PROJECT_SOURCE_DIR}/assets/intro.clp ${package_pictures})
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${package_texts}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${package_texts}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

# The files the setup program installs into its folder (charveil.scr goes elsewhere), and removes.
set(installed_names charveil-tool.exe README.txt LICENSE.txt DATA-SOURCES.md)
foreach(file ${package_data})
  get_filename_component(name ${file} NAME)
  list(APPEND installed_names ${name})
endforeach()
set(install_lines "")
set(remove_lines "")
foreach(name ${installed_names})
  string(APPEND install_lines "  File \"${package_dir}/${name}\"\n")
  string(APPEND remove_lines "  Delete \"$INSTDIR\\${name}\"\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/installed-files.nsh @ONLY
     CONTENT "!macro CHARVEIL_INSTALL_FILES\n${install_lines}!macroend\n!macro CHARVEIL_REMOVE_FILES\n${remove_lines}!macroend\n")

add_custom_command(
  OUTPUT ${package_zip}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:charveil> $<TARGET_FILE:charveil-tool> ${package_data}
          ${package_texts}/README.txt ${package_texts}/LICENSE.txt ${package_dir}
  COMMAND ${CMAKE_STRIP} ${package_dir}/charveil.scr ${package_dir}/charveil-tool.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/assets/README.md ${package_dir}/DATA-SOURCES.md
  COMMAND ${CMAKE_COMMAND} -E tar cf ${package_zip} --format=zip charveil-windows
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS charveil charveil-tool ${package_data} ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
          ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/assets/README.md
  VERBATIM)
add_custom_target(charveil-windows-zip ALL DEPENDS ${package_zip})

find_program(CHARVEIL_MAKENSIS makensis REQUIRED)
add_custom_command(
  OUTPUT ${package_setup}
  COMMAND ${CHARVEIL_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DVERSION_NUMBERS=${CHARVEIL_VERSION_NUMBERS_DOTTED}
          -DPACKAGE=${package_dir} -DFILES=${CMAKE_BINARY_DIR}/installed-files.nsh -DICON=${CHARVEIL_ICON}
          -DOUTFILE=${package_setup} ${PROJECT_SOURCE_DIR}/packaging/windows/charveil.nsi
  DEPENDS ${package_zip} ${PROJECT_SOURCE_DIR}/packaging/windows/charveil.nsi ${CMAKE_BINARY_DIR}/installed-files.nsh
          ${CHARVEIL_ICON}
  VERBATIM)
add_custom_target(charveil-setup ALL DEPENDS ${package_setup})
