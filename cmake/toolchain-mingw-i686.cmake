# The 32-bit Windows cross build: Debian's mingw-w64 compilers of the posix thread model
# (g++-mingw-w64-i686-posix).  Used for the library and for the libjpeg it links (run.sh windows).
#
# Arithmetic is SSE2 and never contracted, as on x86-64, so both builds give the same bytes;
# GCC realigns the stack wherever SSE data needs it, since a caller on Windows keeps only 4 bytes.
# MRC_WINDOWS_PREFIX names where the cross-built dependencies are installed (searched first).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(MRC_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${MRC_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MRC_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MRC_MINGW_TRIPLET}-windres)
set(CMAKE_ASM_NASM_OBJECT_FORMAT win32)

set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")

set(CMAKE_FIND_ROOT_PATH /usr/${MRC_MINGW_TRIPLET})
if(DEFINED ENV{MRC_WINDOWS_PREFIX})
  set(MRC_WINDOWS_PREFIX $ENV{MRC_WINDOWS_PREFIX})
endif()
if(MRC_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${MRC_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine, through the runner that runs again a run Wine itself lost.
find_program(MRC_WINE wine)
if(MRC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine_run.sh)
endif()
