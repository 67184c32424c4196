# SPDX-License-Identifier: MIT
# Cross-builds the Linux program for every 32-bit Raspberry Pi: ARMv6 (Pi 1,
# Zero, Zero W) and ARMv7 and later running a 32-bit system (Pi 2, 3, 4, 5,
# Zero 2 W). Raspberry Pi OS 32-bit is armhf, but Debian's armhf C library is
# built for ARMv7, and its start-up code alone stops an ARMv6 with an illegal
# instruction. So the program is built with the armel cross compiler
# (g++-arm-linux-gnueabi) for ARMv6 with the VFP unit every Pi has, and
# linked statically: a static program brings its own C library and asks
# nothing of the system's float calling convention, and it runs on armhf and
# armel systems alike. Tests run under qemu-user as an ARM1176 (the Pi 1's
# and Zero's core); the cases also as a Cortex-A7 (the Pi 2's).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv6 -mfpu=vfp -mfloat-abi=softfp")
set(CMAKE_CXX_FLAGS_INIT "-march=armv6 -mfpu=vfp -mfloat-abi=softfp")
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The package is what Raspberry Pi OS 32-bit installs. A program linked to
# the shared libraries (ZYL_STATIC=OFF) needs armel's C library and loader,
# which an armhf system does not have: that package says armel.
if(DEFINED ZYL_STATIC AND NOT ZYL_STATIC)
  set(ZYL_DEBIAN_ARCHITECTURE armel)
else()
  set(ZYL_DEBIAN_ARCHITECTURE armhf)
endif()
find_program(ZYL_QEMU NAMES qemu-arm qemu-arm-static)
if(ZYL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZYL_QEMU} -cpu arm1176 -L /usr/arm-linux-gnueabi)
  set(ZYL_SECOND_CPU cortex-a7)
  set(ZYL_SECOND_CPU_EMULATOR ${ZYL_QEMU} -cpu cortex-a7 -L /usr/arm-linux-gnueabi)
endif()
