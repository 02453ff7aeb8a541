// The Windows calls the console layer makes, with the types and constants they take.
// These declarations serve the POSIX stand-in and the scripted fake of the tests alike;
// a Windows build takes the system's own header in their place.
#pragma once

#include <cstdint>

using BOOL = std::int32_t;
using CHAR = char;
using WCHAR = char16_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using HANDLE = void*;

struct OVERLAPPED;
struct SECURITY_ATTRIBUTES;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

inline constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

inline constexpr DWORD FILE_TYPE_UNKNOWN = 0;
inline constexpr DWORD FILE_TYPE_DISK = 1;
inline constexpr DWORD FILE_TYPE_CHAR = 2;
inline constexpr DWORD FILE_TYPE_PIPE = 3;

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD OPEN_EXISTING = 3;

inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD INVALID_SET_FILE_POINTER = static_cast<DWORD>(-1);

inline constexpr DWORD ENABLE_PROCESSED_INPUT = 0x1;
inline constexpr DWORD ENABLE_LINE_INPUT = 0x2;
inline constexpr DWORD ENABLE_ECHO_INPUT = 0x4;

inline constexpr WORD KEY_EVENT = 0x1;
inline constexpr WORD MOUSE_EVENT = 0x2;
inline constexpr WORD WINDOW_BUFFER_SIZE_EVENT = 0x4;
inline constexpr WORD MENU_EVENT = 0x8;
inline constexpr WORD FOCUS_EVENT = 0x10;

inline constexpr DWORD RIGHT_ALT_PRESSED = 0x1;
inline constexpr DWORD LEFT_ALT_PRESSED = 0x2;
inline constexpr DWORD RIGHT_CTRL_PRESSED = 0x4;
inline constexpr DWORD LEFT_CTRL_PRESSED = 0x8;
inline constexpr DWORD SHIFT_PRESSED = 0x10;
inline constexpr DWORD NUMLOCK_ON = 0x20;
inline constexpr DWORD CAPSLOCK_ON = 0x80;

struct KEY_EVENT_RECORD {
    BOOL bKeyDown;
    WORD wRepeatCount;
    WORD wVirtualKeyCode;
    WORD wVirtualScanCode;
    union {
        WCHAR UnicodeChar;
        CHAR AsciiChar;
    } uChar;
    DWORD dwControlKeyState;
};

struct INPUT_RECORD {
    WORD EventType;
    union {
        KEY_EVENT_RECORD KeyEvent;
    } Event;
};

HANDLE GetStdHandle(DWORD which);
DWORD GetFileType(HANDLE file);
BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* got, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* put, OVERLAPPED* overlapped);
// The distance is `distance` alone, or with `distance_high` its low half: then the new
// position's high half comes back there, and its low half as the result.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method);
HANDLE CreateFileA(const CHAR* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD attributes, HANDLE model);
BOOL CloseHandle(HANDLE handle);
BOOL GetConsoleMode(HANDLE console, DWORD* mode);
BOOL SetConsoleMode(HANDLE console, DWORD mode);
BOOL ReadConsoleInputA(HANDLE console, INPUT_RECORD* records, DWORD size, DWORD* got);
