# A Linux cross build with Debian's cross compiler for FIB_CROSS_TRIPLET, included by the
# toolchain file of each architecture. FIB_CROSS_QEMU names the emulator that runs its
# programs (see CMakeLists.txt); without one they run natively.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${FIB_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${FIB_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${FIB_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
