# Cross build for 32-bit ARM, soft float (armel), Debian's armel, run under qemu-arm.
set(QUORVEL_CROSS_PROCESSOR arm)
set(QUORVEL_CROSS_TRIPLE arm-linux-gnueabi)
set(QUORVEL_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/../DebianCross.cmake)
