/*
 * Answers platform calls from scripted state. A call fetches the one live fake and passes through
 * `called`, which counts it and as a rule logs it, before the handle is judged, so a call on a bad
 * handle still uses up its number for `fail`. Handles are the addresses of the fake's own members,
 * so telling them apart is a pointer comparison and they mean nothing once the fake is gone. Reads
 * use up queued chunks, writes use up queued takes, and console reads use up queued events.
 */
#include "tests/fake/fake_platform.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

fake_platform* fake_platform::alive_ = nullptr;

namespace {

// `fail` checks names against this list, while each function below passes its own name to
// `called`. The spellings must agree, or a planned fault would never fire, and a function added
// below needs its name here before a test can make it fail.
constexpr std::array platform_calls = {
    "GetStdHandle", "GetFileType", "ReadFile",       "WriteFile",      "SetFilePointer",
    "CreateFileA",  "CloseHandle", "GetConsoleMode", "SetConsoleMode", "ReadConsoleInputA",
};

} // namespace

fake_platform::fake_platform()
{
    // Throwing before `alive_` is set leaves the first fake in charge: no destructor runs for an
    // object whose constructor threw, so `alive_` is not cleared either.
    if (alive_ != nullptr) {
        throw std::logic_error("a second fake platform was made while one is alive");
    }
    alive_ = this;
}
fake_platform::~fake_platform()
{
    alive_ = nullptr;
}

fake_platform& fake_platform::active(const char* function)
{
    if (alive_ == nullptr) {
        throw std::logic_error(std::string(function) + " was called with no fake platform alive");
    }
    return *alive_;
}

void fake_platform::fail(const std::string& function, int nth)
{
    if (std::find(platform_calls.begin(), platform_calls.end(), function) == platform_calls.end()) {
        throw std::invalid_argument("no platform call is named " + function);
    }
    // `nth` counts from the fake's construction, not from this line: after two reads, only 3 or
    // more can still hit a ReadFile. Numbers add up, so 1 and 3 fail while 2 goes through.
    failures_[function].insert(nth);
}

std::vector<std::string> fake_platform::calls_of(const std::string& function) const
{
    std::vector<std::string> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                 [&](const std::string& c) { return c.rfind(function + " ", 0) == 0; });
    return found;
}

bool fake_platform::called(const std::string& function, const std::string& arguments, bool logged)
{
    if (logged) {
        calls.push_back(function + " " + arguments);
    }
    // True lets the call go on. The count rises before the lookup, so the first call is number 1,
    // and it rises for unlogged calls too.
    return failures_[function].count(++count_[function]) == 0;
}

fake_file* fake_platform::file(HANDLE handle)
{
    for (fake_file* f : {&in, &out, &err}) {
        if (handle == f) {
            return f;
        }
    }
    return nullptr;
}

std::string fake_platform::name_of(HANDLE handle)
{
    if (fake_file* f = file(handle)) {
        return f->name;
    }
    if (handle == conin()) {
        return "conin";
    }
    if (handle == conout()) {
        return "conout";
    }
    return handle == INVALID_HANDLE_VALUE ? "invalid" : "unknown";
}

fake_chunk fake_chunk::repeated(char byte, std::int64_t count)
{
    fake_chunk chunk(std::string(1, byte));
    chunk.size_ = count;
    chunk.repeated_ = true;
    return chunk;
}

// `n` must not exceed `size()`; ReadFile clamps it. A text loses its front bytes so that text and
// size shrink together, while a repeated chunk keeps its one byte and only counts down.
void fake_chunk::take(void* out, std::int64_t n)
{
    const auto count = static_cast<std::size_t>(n);
    if (repeated_) {
        std::memset(out, text_[0], count);
    } else {
        std::memcpy(out, text_.data(), count);
        text_.erase(0, count);
    }
    size_ -= n;
}

INPUT_RECORD key_down(WORD vk, DWORD state, char ch)
{
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.uChar.AsciiChar = ch;
    r.Event.KeyEvent.dwControlKeyState = state;
    return r;
}

INPUT_RECORD key_up(WORD vk)
{
    INPUT_RECORD r = key_down(vk);
    r.Event.KeyEvent.bKeyDown = FALSE;
    return r;
}

INPUT_RECORD other_event(WORD type)
{
    INPUT_RECORD r{};
    r.EventType = type;
    return r;
}

HANDLE GetStdHandle(DWORD which)
{
    fake_platform& fake = fake_platform::active("GetStdHandle");
    fake_file* f = which == STD_INPUT_HANDLE    ? &fake.in
                   : which == STD_OUTPUT_HANDLE ? &fake.out
                   : which == STD_ERROR_HANDLE  ? &fake.err
                                                : nullptr;
    const std::string name = f ? f->name : "unknown";
    if (!fake.called("GetStdHandle", name) || f == nullptr || !f->present) {
        return INVALID_HANDLE_VALUE;
    }
    return f;
}

DWORD GetFileType(HANDLE file)
{
    fake_platform& fake = fake_platform::active("GetFileType");
    fake_file* f = fake.file(file);
    if (!fake.called("GetFileType", fake.name_of(file)) || f == nullptr) {
        return FILE_TYPE_UNKNOWN;
    }
    return f->type;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* got, OVERLAPPED*)
{
    fake_platform& fake = fake_platform::active("ReadFile");
    *got = 0;
    fake_file* f = fake.file(file);
    const bool logged = f == nullptr || f->reads.empty() || !f->reads.front().is_repeated();
    if (!fake.called("ReadFile", fake.name_of(file) + " " + std::to_string(size), logged) ||
        f == nullptr) {
        return FALSE;
    }
    if (f->reads.empty()) {
        return TRUE;
    }
    fake_chunk& chunk = f->reads.front();
    // With "abcde" in front and `size` 3, this call delivers "abc" and the next one "de", even if
    // more chunks follow. An empty chunk makes a successful read of 0 bytes, an end of input with
    // further reads behind it. The 64-bit minimum keeps a huge repeated count from being cut to a
    // DWORD.
    const std::int64_t n = std::min<std::int64_t>(size, chunk.size());
    chunk.take(buffer, n);
    if (chunk.size() == 0) {
        f->reads.pop_front();
    }
    *got = static_cast<DWORD>(n);
    f->position += n;
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* put, OVERLAPPED*)
{
    fake_platform& fake = fake_platform::active("WriteFile");
    *put = 0;
    fake_file* f = fake.file(file);
    if (!fake.called("WriteFile", fake.name_of(file) + " " + std::to_string(size)) ||
        f == nullptr) {
        return FALSE;
    }
    const std::string bytes(static_cast<const char*>(buffer), size);
    // Recorded whole before `takes` is consulted, so a write that fails by script or takes only
    // part still shows here. A call failed through `fail` has already returned and touches neither
    // queue.
    f->writes.push_back(bytes);
    std::int32_t take = static_cast<std::int32_t>(size);
    if (!f->takes.empty()) {
        // For 5 bytes, a front of 2 takes 2 and a front of 9 takes 5; `write_fails` is negative,
        // so it survives the minimum.
        take = std::min(take, f->takes.front());
        f->takes.pop_front();
    }
    if (take == fake_file::write_fails) {
        return FALSE;
    }
    f->output += bytes.substr(0, static_cast<std::size_t>(take));
    *put = static_cast<DWORD>(take);
    return TRUE;
}

// Logged with the high half of the distance, or "none" without one.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method)
{
    fake_platform& fake = fake_platform::active("SetFilePointer");
    fake_file* f = fake.file(file);
    const std::string high = distance_high ? std::to_string(*distance_high) : "none";
    if (!fake.called("SetFilePointer", fake.name_of(file) + " " + std::to_string(distance) + " " +
                                           high + " " + std::to_string(method)) ||
        f == nullptr || !f->seekable) {
        return INVALID_SET_FILE_POINTER;
    }
    // The low half must be unsigned when a high half is given: high -1 with low -5 is -4294967296
    // + 4294967291 = -5, where a signed low half would give -4294967301. Without a high half,
    // `distance` keeps its sign.
    f->position += distance_high == nullptr ? distance
                                            : std::int64_t{*distance_high} * 0x100000000 +
                                                  static_cast<std::uint32_t>(distance);
    if (distance_high != nullptr) {
        *distance_high = static_cast<LONG>(f->position >> 32);
    }
    return static_cast<DWORD>(f->position);
}

HANDLE CreateFileA(const CHAR* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD attributes, HANDLE model)
{
    fake_platform& fake = fake_platform::active("CreateFileA");
    // Odd arguments mark the log line but do not fail the call; a test notices them by comparing
    // the log.
    const bool as_told = access == (GENERIC_READ | GENERIC_WRITE) &&
                         share == (FILE_SHARE_READ | FILE_SHARE_WRITE) && security == nullptr &&
                         disposition == OPEN_EXISTING && attributes == 0 && model == nullptr;
    if (!fake.called("CreateFileA", std::string(name) + (as_told ? "" : " (odd arguments)")) ||
        !fake.console.present) {
        return INVALID_HANDLE_VALUE;
    }
    if (std::strcmp(name, "CONIN$") == 0) {
        return fake.conin();
    }
    if (std::strcmp(name, "CONOUT$") == 0) {
        return fake.conout();
    }
    return INVALID_HANDLE_VALUE;
}

BOOL CloseHandle(HANDLE handle)
{
    fake_platform& fake = fake_platform::active("CloseHandle");
    const bool ok = fake.called("CloseHandle", fake.name_of(handle));
    return ok && (handle == fake.conin() || handle == fake.conout()) ? TRUE : FALSE;
}

BOOL GetConsoleMode(HANDLE console, DWORD* mode)
{
    fake_platform& fake = fake_platform::active("GetConsoleMode");
    if (!fake.called("GetConsoleMode", fake.name_of(console)) || console != fake.conin()) {
        return FALSE;
    }
    *mode = fake.console.mode;
    return TRUE;
}

BOOL SetConsoleMode(HANDLE console, DWORD mode)
{
    fake_platform& fake = fake_platform::active("SetConsoleMode");
    if (!fake.called("SetConsoleMode", fake.name_of(console) + " " + std::to_string(mode)) ||
        console != fake.conin()) {
        return FALSE;
    }
    fake.console.mode = mode;
    return TRUE;
}

BOOL ReadConsoleInputA(HANDLE console, INPUT_RECORD* records, DWORD size, DWORD* got)
{
    fake_platform& fake = fake_platform::active("ReadConsoleInputA");
    *got = 0;
    if (!fake.called("ReadConsoleInputA", fake.name_of(console) + " " + std::to_string(size)) ||
        console != fake.conin() || fake.console.events.empty()) {
        return FALSE;
    }
    // One record per call whatever `size` allows, so emptying the queue takes a call for each
    // event.
    records[0] = fake.console.events.front();
    fake.console.events.pop_front();
    *got = 1;
    return TRUE;
}
