# Cross build for 64-bit ARM Linux (a Raspberry Pi 3, 4 or 5 with a 64-bit system, other arm64
# boards) with Debian's cross compiler, g++-aarch64-linux-gnu:
#
#   cmake --preset arm64 && cmake --build --preset arm64
#
# The libraries the programs and the tests link (GoogleTest, pugixml) are Debian's arm64
# packages installed beside the native ones (dpkg --add-architecture arm64, then
# libgtest-dev:arm64 and libpugixml-dev:arm64); the header-only JSON library is shared. The tests
# run under qemu-user: ctest starts each test program through qemu-aarch64, and the programs the
# tests start in turn run through the kernel's binfmt_misc entry that qemu-user-binfmt installs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The packages look for their arm64 copies under /usr/lib/aarch64-linux-gnu (multiarch); the
# host's compilers and tools stay the build machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 CACHE STRING "Runs the arm64 test programs")

# Kernels with 16 KB pages (the Raspberry Pi 5's) and 64 KB pages map a program's segments only
# at multiples of their page size: every load segment aligned for the largest.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,-z,max-page-size=0x10000")
string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,-z,max-page-size=0x10000")
