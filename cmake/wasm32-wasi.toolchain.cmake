# Cross build for the engine module: clang 19 with libc++ and wasi-libc from
# Debian's packages, sysroot /usr.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_VERSION 1)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

find_program(NR_CLANG NAMES clang-19 PATHS /usr/lib/llvm-19/bin REQUIRED)
find_program(NR_CLANGXX NAMES clang++-19 PATHS /usr/lib/llvm-19/bin REQUIRED)
set(CMAKE_C_COMPILER ${NR_CLANG})
set(CMAKE_CXX_COMPILER ${NR_CLANGXX})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
# wasm-ld must be the one of the same LLVM release.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=/usr/lib/llvm-19/bin/wasm-ld")

set(CMAKE_C_FLAGS_INIT "-fno-exceptions")
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")
set(CMAKE_EXECUTABLE_SUFFIX ".wasm")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
