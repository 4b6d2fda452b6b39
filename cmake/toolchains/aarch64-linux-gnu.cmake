# Cross build for 64-bit ARM, run under qemu-aarch64.
set(QUORVEL_CROSS_PROCESSOR aarch64)
set(QUORVEL_CROSS_TRIPLE aarch64-linux-gnu)
set(QUORVEL_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/../DebianCross.cmake)
