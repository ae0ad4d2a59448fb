# WebAssembly for WASI (preview 1), with clang++ and Debian's wasi-libc, libc++-14-dev-wasm32,
# libc++abi-14-dev-wasm32 and libclang-rt-14-dev-wasm32 (the Debian packages BUILDING.md
# lists, llvm-strip and wasm-opt among them); runs under Node (node:wasi) through
# wasi-run.cjs beside this file. WASI's libc++ is built without exceptions, so the program
# is too: an allocation failure inside Eigen aborts instead of throwing std::bad_alloc.
set(CMAKE_SYSTEM_NAME WASI)
# CMake 4.0 and later know WASI; older releases find the platform file beside this one.
if(CMAKE_VERSION VERSION_LESS 4.0)
  list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
endif()
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)
# clang runs wasm-opt by itself after linking, whenever it finds one on PATH and the link
# line has an optimisation level other than -O0; it has no flag to stop that. -O0 last on
# the link line (it compiles nothing there) keeps the module the same whatever PATH holds;
# CMakeLists.txt optimises it on purpose afterwards.
set(CMAKE_EXE_LINKER_FLAGS_INIT -O0)
set(CMAKE_EXECUTABLE_SUFFIX_CXX .wasm)
set(CMAKE_CROSSCOMPILING_EMULATOR node ${CMAKE_CURRENT_LIST_DIR}/wasi-run.cjs)
set(cross_triplet wasm32-wasi)
include(${CMAKE_CURRENT_LIST_DIR}/cross-search.cmake)
