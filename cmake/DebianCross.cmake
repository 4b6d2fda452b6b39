# Shared by the cross toolchain files (toolchains/, one for each GNU
# triplet), which set QUORVEL_CROSS_PROCESSOR, QUORVEL_CROSS_TRIPLE and
# QUORVEL_CROSS_QEMU: a cross build with Debian's cross compiler for that
# triplet. CTest runs the programs it builds under qemu-user, with the
# cross C library as their root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${QUORVEL_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${QUORVEL_CROSS_TRIPLE}-gcc) # GoogleTest's project asks for C too
set(CMAKE_CXX_COMPILER ${QUORVEL_CROSS_TRIPLE}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${QUORVEL_CROSS_QEMU} -L /usr/${QUORVEL_CROSS_TRIPLE})

# Libraries and packages come from the target's tree alone; tools from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
