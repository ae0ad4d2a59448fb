# WASI as a CMake system, for the CMake releases before 4.0 that do not know it (they say
# "System is unknown to cmake" and carry on with generic settings): a WASI module links
# statically, and its files are found in /include, /lib and /bin of the target's root.
# CMake 4's own platform files, used there instead, set WASI and nothing else.
set(WASI 1)
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)
set(CMAKE_SYSTEM_INCLUDE_PATH /include)
set(CMAKE_SYSTEM_LIBRARY_PATH /lib)
set(CMAKE_SYSTEM_PROGRAM_PATH /bin)
