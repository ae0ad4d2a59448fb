# 64-bit little-endian POWER Linux, with Debian's g++-powerpc64le-linux-gnu; runs under
# qemu-ppc64le.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(cross_triplet powerpc64le-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
