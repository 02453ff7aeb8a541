# 32-bit ARM with hardware floating point (armhf), run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(FIB_CROSS_TRIPLET arm-linux-gnueabihf)
set(FIB_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
