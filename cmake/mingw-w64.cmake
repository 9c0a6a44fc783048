# Cross build for 64-bit Windows with Debian's mingw-w64 compilers (the posix thread model, which
# std::thread and std::mutex need). Programs built here run under wine, which ctest and test
# discovery put in front of each of them.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)

# Libraries and headers of the target come from the target's own folder only: the host's
# /usr/include would shadow the mingw C library.
set(CMAKE_FIND_ROOT_PATH /usr/${_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# 64-bit wine; `wine64` is not on PATH in Debian's package.
find_program(ORVELLA_WINE NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ORVELLA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVELLA_WINE})
endif()
