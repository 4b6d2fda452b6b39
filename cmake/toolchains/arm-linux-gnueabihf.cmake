# Cross build for 32-bit ARM, hard float (armhf), Debian's armhf, run under qemu-arm.
set(QUORVEL_CROSS_PROCESSOR arm)
set(QUORVEL_CROSS_TRIPLE arm-linux-gnueabihf)
set(QUORVEL_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/../DebianCross.cmake)
