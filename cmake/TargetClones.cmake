# APPFORM_HAVE_TARGET_CLONES: whether the compiler can make an AVX2 clone of
# a function with a run-time choice between it and the plain one. That needs
# an x86 target and ifuncs from the object format, the linker and the C
# library: GCC and clang on x86-64 GNU/Linux have them; aarch64, mingw and
# WebAssembly do not, and there the renderer is built once, plainly.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles([=[
__attribute__((target_clones("avx2", "default"))) int Twice(int x) { return x * 2; }
int main(int argc, char**) { return Twice(argc) == 2 ? 0 : 1; }
]=] APPFORM_HAVE_TARGET_CLONES)
unset(CMAKE_REQUIRED_QUIET)
