# SPDX-License-Identifier: MIT
# The in-memory platform, for every program that runs the core without a
# real system: the unit tests and the fuzz targets.
set(ZYL_MEMORY_PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/memory_platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_platform_paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_platform_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_platform_directory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_platform_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_platform_console.cpp)
