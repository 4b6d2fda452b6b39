# Cross build for 32-bit x86, run under qemu-i386.
set(QUORVEL_CROSS_PROCESSOR i686)
set(QUORVEL_CROSS_TRIPLE i686-linux-gnu)
set(QUORVEL_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/../DebianCross.cmake)
