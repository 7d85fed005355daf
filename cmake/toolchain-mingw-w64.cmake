# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the posix-thread
# variant, so std::thread and std::mutex work). Programs are linked statically:
# each .exe runs on its own, without MinGW's DLLs beside it.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake
#
# Tests run under wine through CMAKE_CROSSCOMPILING_EMULATOR; scripts/build-windows
# sets everything up.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HAODUAN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HAODUAN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HAODUAN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HAODUAN_MINGW_TRIPLE}-windres)

# Libraries and headers come only from the MinGW sysroot and the cross-built
# dependencies (CMAKE_PREFIX_PATH); programs from the build machine.
# HAODUAN_WIN_DEPS: the prefix where PCRE2 and GoogleTest were cross-built.
set(CMAKE_FIND_ROOT_PATH /usr/${HAODUAN_MINGW_TRIPLE} ${HAODUAN_WIN_DEPS})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HAODUAN_WIN_DEPS)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(HAODUAN_WINE NAMES wine wine64)
  if(HAODUAN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${HAODUAN_WINE})
  endif()
endif()
