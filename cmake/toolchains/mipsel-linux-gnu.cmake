# Cross build for 32-bit little-endian MIPS, Debian's mipsel, run under qemu-mipsel.
set(QUORVEL_CROSS_PROCESSOR mips)
set(QUORVEL_CROSS_TRIPLE mipsel-linux-gnu)
set(QUORVEL_CROSS_QEMU qemu-mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/../DebianCross.cmake)
