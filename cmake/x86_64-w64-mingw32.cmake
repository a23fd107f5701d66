# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX thread model, which
# GoogleTest needs). CMake starts the build's programs under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# printf and its kin as C99 has them (%zu, %llu), not as the old msvcrt does: every program
# prints the same on Windows as elsewhere.
set(CMAKE_C_FLAGS_INIT -D__USE_MINGW_ANSI_STDIO=1)
set(CMAKE_CXX_FLAGS_INIT -D__USE_MINGW_ANSI_STDIO=1)

# Every program links its runtime in (libstdc++, libgcc, winpthread): a single .exe runs
# from the zip, and under wine, without DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Quiet wine, without the .NET and HTML engines it would offer to download, and a start that
# wine failed (it printed nothing) tried once more.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-once-more.sh)
