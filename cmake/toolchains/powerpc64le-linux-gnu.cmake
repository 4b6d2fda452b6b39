# Cross build for 64-bit little-endian POWER, Debian's ppc64el, run under qemu-ppc64le.
set(QUORVEL_CROSS_PROCESSOR ppc64le)
set(QUORVEL_CROSS_TRIPLE powerpc64le-linux-gnu)
set(QUORVEL_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/../DebianCross.cmake)
