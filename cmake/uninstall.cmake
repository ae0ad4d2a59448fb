# Removes an install of fem1d, run by the build's target uninstall:
#
#   cmake -DMANIFEST=FILE -DPREFIX_FILE=FILE -P uninstall.cmake
#
# MANIFEST is the install_manifest.txt that cmake --install wrote, one installed file a
# line; PREFIX_FILE holds the prefix that install went to. Each file is removed, then each
# folder that held one, and the folders above it, as long as they are empty and below the
# prefix. The prefix itself, and any folder that holds something else, stay.
foreach(file IN ITEMS "${MANIFEST}" "${PREFIX_FILE}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "fem1d: nothing to uninstall: there is no ${file}; it is made by cmake --install")
  endif()
endforeach()
file(READ "${PREFIX_FILE}" prefix)
file(STRINGS "${MANIFEST}" installed)

set(folders "")
foreach(file IN LISTS installed)
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()

foreach(folder IN LISTS folders)
  while(IS_DIRECTORY "${folder}" AND folder MATCHES "^.+/" AND NOT folder STREQUAL prefix)
    string(FIND "${folder}" "${prefix}/" at)
    if(NOT at EQUAL 0)
      break()
    endif()
    file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    if(left)
      break()
    endif()
    message(STATUS "Removing the empty folder ${folder}")
    file(REMOVE_RECURSE "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
file(REMOVE "${MANIFEST}" "${PREFIX_FILE}")
