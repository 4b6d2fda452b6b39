# Cross build for 64-bit RISC-V, Debian's riscv64, run under qemu-riscv64.
set(QUORVEL_CROSS_PROCESSOR riscv64)
set(QUORVEL_CROSS_TRIPLE riscv64-linux-gnu)
set(QUORVEL_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/../DebianCross.cmake)
