# 32-bit ARM Linux (hard float), with Debian's g++-arm-linux-gnueabihf; runs under
# qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(cross_triplet arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
