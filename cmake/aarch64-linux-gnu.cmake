# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu. CMake starts every
# program of the build (test discovery, ctest, and the tests' own starts) under qemu-user,
# so the machine needs no binfmt set-up.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L: where qemu finds the target's dynamic loader and C library. The full path, as a test may
# start a program with a PATH of its own.
find_program(PICDUET_QEMU_AARCH64 qemu-aarch64 NO_CMAKE_FIND_ROOT_PATH)
if(NOT PICDUET_QEMU_AARCH64)
  set(PICDUET_QEMU_AARCH64 qemu-aarch64)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${PICDUET_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
