# 64-bit IBM Z (s390x), big-endian, run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(FIB_CROSS_TRIPLET s390x-linux-gnu)
set(FIB_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
