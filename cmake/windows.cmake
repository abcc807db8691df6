# What the Windows build takes from elsewhere than the mingw-w64 tree and the
# cross-built libraries of scripts/windows-libs.sh.

# Everything is linked in: the programs run from any folder, alone.
add_link_options(-static)

# Header-only libraries: the build machine's own headers, seen through a
# folder that holds nothing else, so that no other Linux header is found.
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(folder CLI nlohmann)
  if(NOT EXISTS ${host_headers}/${folder})
    file(CREATE_LINK /usr/include/${folder} ${host_headers}/${folder} SYMBOLIC)
  endif()
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_headers})

# GoogleTest from Debian's sources; the tests run under Wine.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
find_program(CHARVEIL_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CHARVEIL_WINE})

# The build machine's Python (Debian's, with PIL) and the native build's charveil-tool: they draw the
# programs' icon and make the tests' data.
find_program(CHARVEIL_WINE_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT CHARVEIL_WINE_PYTHON)
  find_program(CHARVEIL_WINE_PYTHON NAMES python3 REQUIRED)
endif()
set(CHARVEIL_LINUX_TOOL ${PROJECT_SOURCE_DIR}/build/tools/charveil-tool
    CACHE FILEPATH "charveil-tool of the native build, which draws the icon and makes the test data")

# What both programs carry (src/program_resources.rc.in): the icon, drawn from the cat picture, the
# manifest and the version, all made in resources/ of the build tree.
set(resource_dir ${CMAKE_BINARY_DIR}/resources)
set(CHARVEIL_ICON ${resource_dir}/charveil.ico)
set(CHARVEIL_MANIFEST ${resource_dir}/charveil.manifest)
set(CHARVEIL_VERSION_NUMBERS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(CHARVEIL_VERSION_NUMBERS_DOTTED "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
configure_file(${PROJECT_SOURCE_DIR}/src/charveil.manifest.in ${CHARVEIL_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/src/program_resources.rc.in ${resource_dir}/program_resources.rc @ONLY)
add_custom_command(
  OUTPUT ${CHARVEIL_ICON}
  COMMAND ${CHARVEIL_WINE_PYTHON} ${PROJECT_SOURCE_DIR}/packaging/windows/make-icon.py --tool ${CHARVEIL_LINUX_TOOL}
          --font ${PROJECT_SOURCE_DIR}/assets/f001.fnt --picture ${PROJECT_SOURCE_DIR}/assets/cat.asc
          --out ${CHARVEIL_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/make-icon.py ${PROJECT_SOURCE_DIR}/assets/f001.fnt
          ${PROJECT_SOURCE_DIR}/assets/cat.asc ${CHARVEIL_LINUX_TOOL}
  VERBATIM)
add_custom_target(charveil-icon DEPENDS ${CHARVEIL_ICON})

# Gives `target` the shared resources through its .rc file `rc`.
function(charveil_program_resources target rc)
  target_include_directories(${target} PRIVATE ${resource_dir})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${CHARVEIL_ICON};${CHARVEIL_MANIFEST}")
  add_dependencies(${target} charveil-icon)
endfunction()
