# SPDX-License-Identifier: MIT
# Cross-builds the Linux program for 32-bit ARMv7 with hardware floating
# point (armhf: Raspberry Pi 2 and later with a 32-bit system; not a Pi 1 or
# Pi Zero, which are ARMv6) with Debian's cross compiler
# (g++-arm-linux-gnueabihf). Tests of the build run under qemu-user, which
# finds the target's C library under /usr/arm-linux-gnueabihf.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(ZYL_DEBIAN_ARCHITECTURE armhf)
find_program(ZYL_QEMU NAMES qemu-arm qemu-arm-static)
if(ZYL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZYL_QEMU} -L /usr/arm-linux-gnueabihf)
endif()
