# 64-bit Windows, with Debian's MinGW-w64 cross compiler (g++-mingw-w64-x86-64-posix, the
# POSIX thread model that GoogleTest needs); runs under Wine (Debian's wine64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(cross_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${cross_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${cross_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${cross_triplet}-windres)
# Debian's wine64 package puts the loader outside PATH; elsewhere it is wine64 or wine.
if(EXISTS /usr/lib/wine/wine64)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/cross-search.cmake)
