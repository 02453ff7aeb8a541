# 32-bit x86 (i386), run natively: an amd64 kernel runs i386 programs, with the i386 C and
# C++ runtimes installed through multiarch.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(FIB_CROSS_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
