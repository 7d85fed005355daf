# Reads every #include "…" and #include <…> under SOURCE_DIR/src against
# cmake/layers.cmake and fails on any that the table does not allow (and on a
# folder it does not name). An include <…> counts only where its first folder
# is one of ours (<gui/x.h>); the system's and the libraries' pass.
# Run as: cmake -DSOURCE_DIR=<repository> -P cmake/check_layers.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

file(GLOB folders RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
set(faults "")
foreach(folder ${folders})
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/src/${folder})
    continue()
  endif()
  if(NOT folder IN_LIST haoduan_layers)
    string(APPEND faults "src/${folder}/: a folder cmake/layers.cmake does not name\n")
    continue()
  endif()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/src/${folder}/*.h ${SOURCE_DIR}/src/${folder}/*.cpp
       ${SOURCE_DIR}/src/${folder}/*.inc)
  foreach(file ${files})
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" target
                           "${line}")
      if(NOT target MATCHES "/")
        # A file beside the includer, or a system header.
        continue()
      endif()
      string(REGEX REPLACE "/.*$" "" layer "${target}")
      if(NOT layer IN_LIST haoduan_layers AND NOT layer STREQUAL "haoduan")
        # A library's or the system's own folder (<QtCore/...>, <sys/stat.h>).
        continue()
      endif()
      if(layer STREQUAL folder OR layer IN_LIST haoduan_layer_${folder})
        continue()
      endif()
      string(APPEND faults "${file}: #include \"${target}\": ${folder} may not use ${layer}\n")
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes against the layers of cmake/layers.cmake:\n${faults}")
endif()
message(STATUS "Every include in src/ follows cmake/layers.cmake")
