# The npm package fem1d-VERSION.tgz (target fem1d_npm, which `npm pack` makes; not built by
# default): the module the page embeds, cmake/wasi-run.cjs as its command fem1d, the manual
# page, the changelog, and the licence and notices of the code the module holds (included
# by CMakeLists.txt in a WASI build, after cmake/notices.cmake).
find_program(FEM1D_NPM npm)
if(NOT FEM1D_NPM)
  message(STATUS "fem1d: no npm, so no target fem1d_npm")
  return()
endif()
set(stage "${PROJECT_BINARY_DIR}/npm")
file(STRINGS cmake/wasi-run.cjs FEM1D_NODE_MINIMUM REGEX "^const minimum = [0-9]+;$")
string(REGEX REPLACE "[^0-9]" "" FEM1D_NODE_MINIMUM "${FEM1D_NODE_MINIMUM}")
configure_file(cmake/npm/package.json.in "${stage}/package.json" @ONLY)
configure_file(cmake/npm/README.md.in "${stage}/README.md" @ONLY)
list(TRANSFORM FEM1D_NOTICES_npm PREPEND "${PROJECT_SOURCE_DIR}/notices/" OUTPUT_VARIABLE texts)
set(package "${PROJECT_BINARY_DIR}/fem1d-${PROJECT_VERSION}.tgz")
add_custom_command(OUTPUT "${package}"
                   COMMAND "${CMAKE_COMMAND}" -E make_directory "${stage}/notices"
                   COMMAND "${CMAKE_COMMAND}" -E cat "$<TARGET_FILE:fem1d>" > "${stage}/fem1d.wasm"
                   COMMAND "${CMAKE_COMMAND}" -E copy cmake/wasi-run.cjs "${stage}/fem1d.cjs"
                   COMMAND "${CMAKE_COMMAND}" -E copy LICENSES/MIT.txt "${stage}/LICENSE"
                   COMMAND "${CMAKE_COMMAND}" -E copy fem1d.1 THIRD-PARTY-NOTICES.md CHANGELOG.md
                           "${stage}"
                   COMMAND "${CMAKE_COMMAND}" -E copy ${texts} "${stage}/notices"
                   COMMAND "${CMAKE_COMMAND}" -E copy "${FEM1D_WASI_LIBC_NOTICES}"
                           "${stage}/notices/wasi-libc-copyright.txt"
                   COMMAND "${FEM1D_NPM}" pack --silent --pack-destination "${PROJECT_BINARY_DIR}"
                           "${stage}"
                   WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                   DEPENDS fem1d cmake/wasi-run.cjs LICENSES/MIT.txt fem1d.1 THIRD-PARTY-NOTICES.md
                           CHANGELOG.md ${texts} "${FEM1D_WASI_LIBC_NOTICES}"
                           "${stage}/package.json" "${stage}/README.md"
                   VERBATIM)
add_custom_target(fem1d_npm DEPENDS "${package}")
