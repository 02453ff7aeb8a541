# 64-bit ARM (arm64), run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(FIB_CROSS_TRIPLET aarch64-linux-gnu)
set(FIB_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
