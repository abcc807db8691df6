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
