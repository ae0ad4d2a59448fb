# Toolchain file for Linux on another CPU than this machine's, with Debian's cross compilers.
# The target's triplet, FEM1D_CROSS_TRIPLET (aarch64-linux-gnu, s390x-linux-gnu,
# arm-linux-gnueabihf...), given with -D or by a preset, names the compilers <triplet>-gcc
# and <triplet>-g++ and the target's root, /usr/<triplet>, where its libraries, headers and
# packages are looked for; qemu-user runs what is built (tests included) on this machine.
if(NOT FEM1D_CROSS_TRIPLET)
  message(FATAL_ERROR "cmake/linux-cross.cmake needs FEM1D_CROSS_TRIPLET, "
                      "the target's triplet (aarch64-linux-gnu...)")
endif()
# The projects CMake makes to try the compiler read this file again, and need it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FEM1D_CROSS_TRIPLET)
set(CMAKE_SYSTEM_NAME Linux)
# The CPU as uname and qemu-user name it: the triplet's first part, POWER's written short.
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${FEM1D_CROSS_TRIPLET}")
string(REPLACE powerpc64le ppc64le CMAKE_SYSTEM_PROCESSOR "${CMAKE_SYSTEM_PROCESSOR}")
set(CMAKE_C_COMPILER ${FEM1D_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${FEM1D_CROSS_TRIPLET}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR} -L /usr/${FEM1D_CROSS_TRIPLET})
set(cross_triplet ${FEM1D_CROSS_TRIPLET})
include(${CMAKE_CURRENT_LIST_DIR}/cross-search.cmake)
