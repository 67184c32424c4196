# SPDX-License-Identifier: MIT
# Cross-builds the native 64-bit Windows program on a Debian machine with
# the MinGW-w64 toolchain (packages g++-mingw-w64-x86-64-posix, mingw-w64).
# Tests of the build run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
find_program(ZYL_WINE NAMES wine wine64)
if(ZYL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZYL_WINE})
endif()
