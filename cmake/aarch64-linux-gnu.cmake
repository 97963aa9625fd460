# Cross build for 64-bit ARM GNU/Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu) and its arm64 multiarch libraries (libpng-dev:arm64):
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#         -DAPPFORM_WINDOW=OFF -DBUILD_TESTING=OFF
# The result runs under qemu-aarch64 -L /usr/aarch64-linux-gnu. The same can
# be had without this file by giving CMAKE_SYSTEM_NAME, CMAKE_SYSTEM_PROCESSOR
# and CMAKE_CXX_COMPILER on the command line; cmake/CrossPkgConfig.cmake
# points pkg-config at the arm64 libraries either way.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
