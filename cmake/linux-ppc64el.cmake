# 64-bit little-endian POWER (ppc64el), run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(FIB_CROSS_TRIPLET powerpc64le-linux-gnu)
set(FIB_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
