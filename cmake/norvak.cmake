# Build helpers shared by every module: libraries, tests (native and wasm),
# fuzz targets, and the nested wasm32-wasi build that the native build drives.
include_guard(GLOBAL)

if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
  set(NR_WASM TRUE)
  # CMake knows no WASI platform file, so the toolchain's suffix is lost.
  set(CMAKE_EXECUTABLE_SUFFIX .wasm)
else()
  set(NR_WASM FALSE)
endif()

# Layouts must agree bit for bit between the two targets: no contraction of
# a*b+c into fused multiply-adds, no fast-math anywhere.
add_compile_options(-ffp-contract=off -fno-fast-math)

set(NR_WARNINGS -Wall -Wextra)
if(NR_WERROR)
  list(APPEND NR_WARNINGS -Werror)
endif()

if(NR_WASM)
  # Wasm features of every runtime the module meets (Node 20, Chromium,
  # WebKitGTK 2.50): memcpy and memset as single memory.copy / memory.fill
  # instructions, one saturating instruction per float-to-int conversion
  # where clang 19 otherwise guards each with a range test and a branch, and
  # 128-bit SIMD for the loops clang vectorises. None changes a result:
  # vectorising keeps IEEE order without fast-math, and float conversions
  # outside the integer's range go through base::saturating_cast.
  add_compile_options(-mbulk-memory -mnontrapping-fptoint -msimd128)
  # The default wasm stack is 64 KiB with no guard page below it: give deep
  # recursion room, and let memory grow to the whole 32-bit space.
  set(NR_WASM_LINK -Wl,-z,stack-size=8388608 -Wl,--max-memory=4294967296 -Wl,--initial-memory=33554432)
elseif(NR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(NR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(NR_WASM)
  # Runtime bits that bookworm's wasm builtins refer to.
  add_library(nr_wasm_rt OBJECT ${PROJECT_SOURCE_DIR}/cmake/wasm_rt.c)

  set(_gt /usr/src/googletest/googletest)
  add_library(nr_gtest STATIC ${_gt}/src/gtest-all.cc ${_gt}/src/gtest_main.cc)
  target_include_directories(nr_gtest SYSTEM PUBLIC ${_gt}/include PRIVATE ${_gt})
  target_compile_definitions(nr_gtest PUBLIC
    GTEST_HAS_EXCEPTIONS=0 GTEST_HAS_PTHREAD=0 GTEST_HAS_STREAM_REDIRECTION=0
    GTEST_HAS_POSIX_RE=0 GTEST_HAS_DEATH_TEST=0 GTEST_HAS_FILE_SYSTEM=0)
  target_compile_options(nr_gtest PRIVATE -w)
else()
  find_package(GTest REQUIRED)
  find_package(Threads REQUIRED)
endif()

# nr_library(NAME n SOURCES ... [DEPS ...] [NATIVE])
# A static library of the module. Headers are included as "module/header.h"
# from the source root. NATIVE marks host-only code, left out of the wasm build.
function(nr_library)
  cmake_parse_arguments(L "NATIVE;INTERFACE" "NAME" "SOURCES;DEPS" ${ARGN})
  if(L_NATIVE AND NR_WASM)
    return()
  endif()
  if(L_INTERFACE)
    add_library(${L_NAME} INTERFACE)
    target_link_libraries(${L_NAME} INTERFACE ${L_DEPS})
    return()
  endif()
  add_library(${L_NAME} STATIC ${L_SOURCES})
  target_include_directories(${L_NAME} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${L_NAME} PRIVATE ${NR_WARNINGS})
  target_link_libraries(${L_NAME} PUBLIC ${L_DEPS})
endfunction()

# nr_test(NAME n SOURCES ... [DEPS ...] [SHARED] [LAUNCHER cmd ...])
# A GoogleTest binary run by CTest (native tests under LAUNCHER when given,
# such as dbus-run-session --). SHARED tests cover code of both targets:
# they are also built for wasm32-wasi and run under Node's WASI, as test
# "wasm.<n>" of the native tree. Tests without SHARED are native only (peers
# such as zlib, python or unzip are reachable there only).
function(nr_test)
  cmake_parse_arguments(T "SHARED" "NAME;TIMEOUT" "SOURCES;DEPS;LAUNCHER" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(NR_FUZZ)
    return()
  endif()
  if(NR_WASM)
    if(NOT T_SHARED)
      return()
    endif()
    add_executable(${T_NAME} ${T_SOURCES} $<TARGET_OBJECTS:nr_wasm_rt>)
    target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} nr_gtest)
    target_link_options(${T_NAME} PRIVATE ${NR_WASM_LINK})
    target_compile_options(${T_NAME} PRIVATE ${NR_WARNINGS})
    # The Node runner preopens the source tree and /usr/share/fonts, so test
    # programs read fixtures and fonts at the same paths as natively.
    target_compile_definitions(${T_NAME} PRIVATE NR_SOURCE_DIR="${PROJECT_SOURCE_DIR}" NR_WASM_TEST=1)
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_options(${T_NAME} PRIVATE ${NR_WARNINGS})
  target_compile_definitions(${T_NAME} PRIVATE NR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               NR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${T_NAME}>)
  # "native": a program of ours, which the sanitizer run builds and runs
  # under AddressSanitizer and UBSan; "shared": it covers code of both targets.
  set(_labels native)
  if(T_SHARED)
    list(APPEND _labels shared)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${_labels}")
  if(T_SHARED AND NR_BUILD_WASM)
    set_property(GLOBAL APPEND PROPERTY NR_WASM_TESTS ${T_NAME})
  endif()
endfunction()

# nr_fuzz(NAME n SOURCES ... [DEPS ...] [CORPUS dir] [SEEDS kind] [MAX_LEN bytes])
# A libFuzzer target, built only in the fuzz tree (NR_FUZZ, clang). The native
# tree runs each one briefly as test "fuzz.<n>" (see nr_finish), from the
# committed CORPUS and the seeds of `kind` that scripts/fuzz_seeds.py makes
# at test time; inputs are at most MAX_LEN bytes (64 KiB by default).
function(nr_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS;SEEDS;MAX_LEN" "SOURCES;DEPS" ${ARGN})
  if(NR_WASM)
    return()
  endif()
  if(NR_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_DEPS})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  else()
    set_property(GLOBAL APPEND PROPERTY NR_FUZZ_TARGETS
                 "${F_NAME}|${F_CORPUS}|${F_SEEDS}|${F_MAX_LEN}")
  endif()
endfunction()

# Called once at the end of the top-level CMakeLists: the nested builds.
function(nr_finish)
  if(NR_WASM OR NR_FUZZ)
    return()
  endif()
  include(ExternalProject)
  if(NR_BUILD_WASM)
    find_program(NR_NODE node REQUIRED)
    set(_wasm_dir ${PROJECT_BINARY_DIR}/wasm)
    ExternalProject_Add(wasm
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${_wasm_dir}
      CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.toolchain.cmake
                 -DCMAKE_BUILD_TYPE=Release -DNR_WERROR=${NR_WERROR} -G Ninja
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${_wasm_dir}/bin/norvak-engine.wasm
      USES_TERMINAL_BUILD ON)
    set(NR_WASM_BIN ${_wasm_dir}/bin PARENT_SCOPE)
    get_property(_tests GLOBAL PROPERTY NR_WASM_TESTS)
    foreach(_t IN LISTS _tests)
      add_test(NAME wasm.${_t}
               COMMAND ${NR_NODE} --no-warnings ${PROJECT_SOURCE_DIR}/scripts/run_wasm.mjs ${_wasm_dir}/bin/${_t}.wasm)
      set_tests_properties(wasm.${_t} PROPERTIES TIMEOUT 900)
    endforeach()
    get_property(_node_tests GLOBAL PROPERTY NR_NODE_TESTS)
    foreach(_t IN LISTS _node_tests)
      string(REPLACE "|" ";" _parts "${_t}")
      list(GET _parts 0 _name)
      list(GET _parts 1 _script)
      add_test(NAME ${_name} COMMAND ${NR_NODE} --no-warnings ${_script} ${_wasm_dir})
    endforeach()
  endif()

  find_program(NR_FUZZ_CLANG clang-19 PATHS /usr/lib/llvm-19/bin)
  find_program(NR_FUZZ_CLANGXX clang++-19 PATHS /usr/lib/llvm-19/bin)
  get_property(_fuzz GLOBAL PROPERTY NR_FUZZ_TARGETS)
  if(NR_BUILD_FUZZ AND NR_FUZZ_CLANG AND NR_FUZZ_CLANGXX AND _fuzz)
    set(_fuzz_dir ${PROJECT_BINARY_DIR}/fuzz)
    ExternalProject_Add(fuzz
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${_fuzz_dir}
      CMAKE_ARGS -DCMAKE_C_COMPILER=${NR_FUZZ_CLANG} -DCMAKE_CXX_COMPILER=${NR_FUZZ_CLANGXX}
                 -DNR_FUZZ=ON -DNR_BUILD_WASM=OFF -DNR_BENCH=OFF -DNR_WERROR=OFF
                 -DCMAKE_BUILD_TYPE=RelWithDebInfo -G Ninja
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      USES_TERMINAL_BUILD ON)
    set(NR_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz target runs under ctest")
    # Seeds made by independent tools (zipfile, PIL, ImageMagick, the system
    # fonts), once, before the fuzz tests.
    set(_seeds ${PROJECT_BINARY_DIR}/fuzz-seeds)
    add_test(NAME fuzz_seeds
             COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/fuzz_seeds.py ${_seeds})
    set_tests_properties(fuzz_seeds PROPERTIES FIXTURES_SETUP fuzz_seeds)
    foreach(_f IN LISTS _fuzz)
      string(REPLACE "|" ";" _parts "${_f}")
      list(GET _parts 0 _name)
      list(GET _parts 1 _corpus)
      list(GET _parts 2 _kind)
      list(GET _parts 3 _max_len)
      set(_dirs ${_corpus})
      if(_kind)
        list(APPEND _dirs ${_seeds}/${_kind})
      endif()
      add_test(NAME fuzz.${_name}
               COMMAND ${PROJECT_SOURCE_DIR}/scripts/fuzz.sh ${_fuzz_dir}/bin/${_name} ${NR_FUZZ_SECONDS} ${_dirs})
      set(_env NR_FUZZ_SEED=1)
      if(_max_len)
        list(APPEND _env FUZZ_MAX_LEN=${_max_len})
      endif()
      set_tests_properties(fuzz.${_name} PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED fuzz_seeds
                           ENVIRONMENT "${_env}")
    endforeach()
  endif()
endfunction()

# nr_node_test(NAME n SCRIPT file): a Node script that checks wasm build output;
# it gets the wasm build directory as its argument.
function(nr_node_test)
  cmake_parse_arguments(N "" "NAME;SCRIPT" "" ${ARGN})
  if(NOT NR_WASM AND NR_BUILD_WASM)
    set_property(GLOBAL APPEND PROPERTY NR_NODE_TESTS "${N_NAME}|${N_SCRIPT}")
  endif()
endfunction()
