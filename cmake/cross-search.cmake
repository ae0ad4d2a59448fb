# Shared by the cross toolchain files beside it, which set cross_triplet first: libraries,
# headers and packages are looked for in the target's root, /usr/<triplet>, and programs
# on this machine. Eigen is headers alone, the same for every target, so its package
# files are taken from this machine's Eigen unless Eigen3_DIR names another.
set(CMAKE_FIND_ROOT_PATH /usr/${cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
foreach(eigen_dir /usr/share/eigen3/cmake /usr/lib/cmake/eigen3 /usr/local/share/eigen3/cmake)
  if(NOT Eigen3_DIR AND EXISTS ${eigen_dir}/Eigen3Config.cmake)
    set(Eigen3_DIR ${eigen_dir} CACHE PATH "The directory containing Eigen3Config.cmake")
  endif()
endforeach()
