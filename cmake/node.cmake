# Node runs the WebAssembly build: cmake/wasi-run.cjs starts fem1d.wasm with Node's WASI, and
# web/build-page.mjs makes the page. Node 18, the nodejs of Debian 12, is the oldest that
# CI runs them with; an older Node is refused when the project is configured, by name.
set(FEM1D_NODE_MINIMUM 18)

# fem1d_require_node(PROGRAM): PROGRAM, a Node found on PATH or named by its path, is
# FEM1D_NODE_MINIMUM or newer.
function(fem1d_require_node program)
  execute_process(COMMAND "${program}" --version OUTPUT_VARIABLE version RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REGEX REPLACE "^v" "" version "${version}")
  if(NOT status EQUAL 0 OR NOT version MATCHES "^[0-9]+\\.")
    message(FATAL_ERROR "fem1d: ${program} does not run as Node (node --version); "
                        "the WebAssembly build needs Node ${FEM1D_NODE_MINIMUM} or newer")
  endif()
  if(version VERSION_LESS FEM1D_NODE_MINIMUM)
    message(FATAL_ERROR "fem1d: the WebAssembly build needs Node ${FEM1D_NODE_MINIMUM} or newer; "
                        "${program} is ${version}")
  endif()
  message(STATUS "fem1d: Node ${version}")
endfunction()
