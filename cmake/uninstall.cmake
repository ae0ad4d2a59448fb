# Removes an install of fem1d, run by the build's target uninstall as cmake -DMANIFEST=FILE
# -DPREFIX_FILE=FILE -P uninstall.cmake. MANIFEST is the install_manifest.txt that cmake
# --install wrote; PREFIX_FILE holds the prefix it installed to. Each file is removed, then
# each folder that held one and those above it, while they are empty and below the prefix.
if(NOT EXISTS "${MANIFEST}" OR NOT EXISTS "${PREFIX_FILE}")
  message(FATAL_ERROR "fem1d: nothing to uninstall: cmake --install makes ${MANIFEST} and ${PREFIX_FILE}")
endif()
file(READ "${PREFIX_FILE}" prefix)
file(STRINGS "${MANIFEST}" installed)
foreach(file IN LISTS installed)
  message(STATUS "Removing ${file}")
  file(REMOVE "${file}")
  get_filename_component(folder "${file}" DIRECTORY)
  string(FIND "${folder}/" "${prefix}/" at)
  while(at EQUAL 0 AND NOT folder STREQUAL prefix AND IS_DIRECTORY "${folder}")
    file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    if(left)
      break()
    endif()
    file(REMOVE_RECURSE "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
file(REMOVE "${MANIFEST}" "${PREFIX_FILE}")
