# Cross build for big-endian 64-bit IBM Z, Debian's s390x, run under qemu-s390x.
set(QUORVEL_CROSS_PROCESSOR s390x)
set(QUORVEL_CROSS_TRIPLE s390x-linux-gnu)
set(QUORVEL_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/../DebianCross.cmake)
