# SPDX-License-Identifier: MIT
# Builds with the Zig toolchain's clang for ZYL_ZIG_TARGET (x86_64-linux-musl,
# x86_64-macos, aarch64-macos), from the folder ZYL_ZIG_HOME that
# tools/install-zig filled. Zig brings that target's C library headers and
# link stubs, and its own libc++, which it links statically.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZYL_ZIG_HOME ZYL_ZIG_TARGET)
if(NOT EXISTS "${ZYL_ZIG_HOME}/bin/${ZYL_ZIG_TARGET}-c++")
  message(FATAL_ERROR "No Zig compiler for ${ZYL_ZIG_TARGET} in ZYL_ZIG_HOME (${ZYL_ZIG_HOME}): "
                      "tools/install-zig DIR puts it in DIR, as make musl-check and mac-check do")
endif()
if(ZYL_ZIG_TARGET MATCHES "^([^-]+)-macos$")
  set(CMAKE_SYSTEM_NAME Darwin)
  set(CMAKE_SYSTEM_PROCESSOR ${CMAKE_MATCH_1})
elseif(ZYL_ZIG_TARGET MATCHES "-musl$")
  # musl on this machine's processor is no cross build: its static programs
  # run here, and every test with them. The test scripts are told the C
  # library, for what musl does its own way.
  set(ZYL_C_LIBRARY musl)
endif()
set(CMAKE_CXX_COMPILER ${ZYL_ZIG_HOME}/bin/${ZYL_ZIG_TARGET}-c++)
set(CMAKE_AR ${ZYL_ZIG_HOME}/bin/ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZYL_ZIG_HOME}/bin/ranlib CACHE FILEPATH "")
# This machine's GoogleTest is built for its own C library and C++ runtime:
# the tests build it from its sources with this compiler.
set(CMAKE_DISABLE_FIND_PACKAGE_GTest ON)
