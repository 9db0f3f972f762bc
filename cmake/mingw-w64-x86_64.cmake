# Cross-builds the Windows programs with MinGW-w64 (Debian:
# g++-mingw-w64-x86-64-posix) and runs what it builds under Wine (wine64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in: the programs need no MinGW DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine's binary is not on PATH in Debian. Debian's Wine starts without its
# preloader, so with the address space laid out at random about one start in
# 8000 fails at once, with status 1 and (under WINEDEBUG=-all) no word:
# setarch -R (util-linux) lays it out the same way every time.
find_program(WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(SETARCH setarch NO_CMAKE_FIND_ROOT_PATH)
if(WINE64 AND SETARCH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SETARCH} x86_64 -R ${WINE64})
elseif(WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE64})
endif()
