# 64-bit RISC-V Linux, with Debian's g++-riscv64-linux-gnu; runs under qemu-riscv64.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(cross_triplet riscv64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
