# Builds the program against Debian's musl (musl-tools, musl-dev) with the
# machine's own g++, linked statically into a position-independent
# executable: no glibc, no dynamic loader, no C++ runtime (the program uses
# none). Only the C library's headers are searched, musl's and the
# compiler's own, so nothing of glibc can slip in.
#
# Hardening: a static PIE with read-only relocations, compiled, as the
# glibc build is (src/CMakeLists.txt), with the stack protector,
# stack-clash protection and control-flow protection. musl has no
# fortified (_FORTIFY_SOURCE) versions of its calls, so there is no
# fortification.
#
# GoogleTest needs a C++ runtime, which Debian has not built for musl, so
# the unit tests are left out; the end-to-end tests run the program.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER g++)
set(QUORVEL_LIBC musl CACHE STRING "The C library the program is built on")

set(musl_lib /usr/lib/x86_64-linux-musl)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
  OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=crtbeginS.o
  OUTPUT_VARIABLE crtbegin OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=crtendS.o
  OUTPUT_VARIABLE crtend OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
  OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)

set(CMAKE_CXX_FLAGS_INIT
  "-nostdinc -isystem /usr/include/x86_64-linux-musl -isystem ${gcc_include}")
# musl's start files for a static PIE (rcrt1.o relocates the program itself),
# around the compiler's, with musl's C library and the compiler's own
# library (libgcc).
set(CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> -static-pie -nostdlib ${musl_lib}/rcrt1.o ${musl_lib}/crti.o ${crtbegin} <OBJECTS> -o <TARGET> <LINK_LIBRARIES> -L${musl_lib} -lc ${libgcc} ${crtend} ${musl_lib}/crtn.o")

set(CMAKE_FIND_ROOT_PATH ${musl_lib})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
