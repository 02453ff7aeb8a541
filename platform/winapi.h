// The Windows calls the console layer makes. A Windows program takes the system's own
// declarations; everything else takes ours (api/winapi.h): the POSIX stand-in, and the
// scripted fake of the tests on every platform, whose targets ask for them with
// FIB_WINAPI_OURS (platform/CMakeLists.txt).
#pragma once

#if defined(_WIN32) && !defined(FIB_WINAPI_OURS)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "platform/api/winapi.h"
#endif
