# What a Windows build needs beyond the toolchain: the cross-built PCRE2 (found
# under HAODUAN_WIN_DEPS, see scripts/build-windows) and the Windows API
# settings every backend shares. Included by the top CMakeLists for WIN32 only.

# The W functions everywhere; the A ones are never called by accident.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
# The C library of Windows has no EDQUOT; the file backend reports a full
# quota with it, as the POSIX one does (a value no other errno takes there).
add_compile_definitions(EDQUOT=150)

find_path(PCRE2_INCLUDE_DIR pcre2.h REQUIRED)
find_library(PCRE2_LIBRARY NAMES libpcre2-8.a pcre2-8 REQUIRED)
add_library(haoduan_pcre2 INTERFACE)
target_include_directories(haoduan_pcre2 SYSTEM INTERFACE ${PCRE2_INCLUDE_DIR})
target_link_libraries(haoduan_pcre2 INTERFACE ${PCRE2_LIBRARY})
# Linked statically: without this pcre2.h declares its functions as DLL imports.
target_compile_definitions(haoduan_pcre2 INTERFACE PCRE2_STATIC)

# CLI11 is headers only: scripts/build-windows puts the Debian package's
# headers into the dependency prefix (the build machine's /usr/include is no
# place for a Windows compiler to look).
find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp REQUIRED)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${CLI11_INCLUDE_DIR})

# The offline table is made on the build machine by the native build's
# make_offline_table (a tool the cross build cannot run); the Windows build
# compiles in the same table.
set(HAODUAN_OFFLINE_TABLE "" CACHE FILEPATH
    "offline_table.cpp made by a native build's make_offline_table")
if(NOT EXISTS "${HAODUAN_OFFLINE_TABLE}")
  message(FATAL_ERROR "HAODUAN_OFFLINE_TABLE must name the offline_table.cpp of a native build "
                      "(scripts/build-windows makes it)")
endif()

# MinGW-w64's GCC 12 warns of overlapping copies inside std::string when it
# inlines "literal" + string (a known false positive of that release).
add_compile_options(-Wno-restrict)

# Tests run under wine: CMAKE_CROSSCOMPILING_EMULATOR from the toolchain.

# Resources of a program: icon, version information and manifest
# (packaging/windows/resources.rc.in). The icon is drawn from the same SVG as
# the Linux one at build time.
enable_language(RC)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")
find_program(HAODUAN_RSVG_CONVERT rsvg-convert REQUIRED)
set(HAODUAN_WINDOWS_ICON ${CMAKE_BINARY_DIR}/generated/haoduan.ico)
add_custom_command(
  OUTPUT ${HAODUAN_WINDOWS_ICON}
  COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/windows/make-ico ${PROJECT_SOURCE_DIR}/packaging/haoduan.svg
          ${HAODUAN_WINDOWS_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/haoduan.svg ${PROJECT_SOURCE_DIR}/packaging/windows/make-ico
  COMMENT "Drawing haoduan.ico")
add_custom_target(haoduan_windows_icon DEPENDS ${HAODUAN_WINDOWS_ICON})

function(haoduan_windows_resources target description)
  set(HAODUAN_RC_NAME ${target})
  set(HAODUAN_RC_DESCRIPTION "${description}")
  set(HAODUAN_RC_ICON ${HAODUAN_WINDOWS_ICON})
  set(HAODUAN_RC_VERSION_COMMAS
      "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(HAODUAN_RC_VERSION_DOTS
      "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(dir ${CMAKE_BINARY_DIR}/generated/${target})
  set(HAODUAN_RC_MANIFEST ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/haoduan.manifest ${HAODUAN_RC_MANIFEST}
                 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/resources.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS
                              "${HAODUAN_WINDOWS_ICON};${HAODUAN_RC_MANIFEST}")
  add_dependencies(${target} haoduan_windows_icon)
endfunction()
