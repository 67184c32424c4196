# SPDX-License-Identifier: MIT
# Cross-builds the Linux program for 64-bit ARM (arm64: Raspberry Pi 3, 4,
# 5 and Zero 2 W with a 64-bit system) with Debian's cross compiler
# (g++-aarch64-linux-gnu). Tests of the build run under qemu-user, which
# finds the target's C library under /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(ZYL_DEBIAN_ARCHITECTURE arm64)
find_program(ZYL_QEMU NAMES qemu-aarch64 qemu-aarch64-static)
if(ZYL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZYL_QEMU} -L /usr/aarch64-linux-gnu)
endif()
