# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (POSIX threads flavour, so that
# std::thread and std::mutex exist) and runs the resulting programs under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LOADLANE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LOADLANE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LOADLANE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${LOADLANE_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LOADLANE_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Fully static programs: wine then needs no compiler runtime DLLs next to them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CTest runs the test programs through wine.
find_program(LOADLANE_WINE NAMES wine64 wine)
if(LOADLANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LOADLANE_WINE})
endif()
