# Cross build for 64-bit little-endian MIPS, Debian's mips64el, run under qemu-mips64el.
set(QUORVEL_CROSS_PROCESSOR mips64)
set(QUORVEL_CROSS_TRIPLE mips64el-linux-gnuabi64)
set(QUORVEL_CROSS_QEMU qemu-mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/../DebianCross.cmake)
