# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix,
# whose threads are the POSIX ones std::thread needs):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DAPPFORM_WINDOWS_PREFIX=/path/to/the/libraries
# scripts/build-windows.sh builds the libraries (SDL2, libpng, zlib,
# GoogleTest) into such a prefix and the programs with it. The results run
# under Wine; the tests are run there through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(appform_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${appform_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${appform_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${appform_mingw}-windres)
set(CMAKE_AR ${appform_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${appform_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

# The libraries are looked for in the prefix and MinGW's own tree only,
# never among the build machine's.
set(APPFORM_WINDOWS_PREFIX "" CACHE PATH "Where the Windows builds of the libraries are installed")
set(CMAKE_FIND_ROOT_PATH /usr/${appform_mingw} ${APPFORM_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config likewise reads the prefix's .pc files alone.
if(APPFORM_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${APPFORM_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# One file to hand out: the C and C++ run-time libraries and the threads
# library linked in, no DLL beside the executable; of the libraries only
# what is called.
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--gc-sections")

find_program(APPFORM_WINE NAMES wine wine64)
if(APPFORM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${APPFORM_WINE})
endif()

# The download is the executables alone: a shared library of the program's
# core, where the build offers one, would be a DLL to ship beside them.
set(APPFORM_SHARED_CORE OFF CACHE BOOL "Windows: the core is linked into the executables" FORCE)
