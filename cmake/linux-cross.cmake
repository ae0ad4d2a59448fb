# Shared by the Linux cross toolchain files beside it, which set CMAKE_SYSTEM_PROCESSOR and
# cross_triplet first: Debian's cross compilers <triplet>-gcc and <triplet>-g++, the
# target's libraries and headers in /usr/<triplet>, and qemu-user to run what is built
# (tests included) on this machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triplet}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR} -L /usr/${cross_triplet})
include(${CMAKE_CURRENT_LIST_DIR}/cross-search.cmake)
