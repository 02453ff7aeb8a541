// A scripted platform: standard handles that record each write and feed reads in chosen
// chunks, a console with queued key events, and any call made to fail on demand.
// Each test builds one; while it lives, the console layer's platform calls reach it. A
// second one made while it lives, or a platform call made with none alive, throws: the
// calls would go to a fake the test no longer looks at, or to none.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/winapi.h"

// What one ReadFile delivers at most: a text, or one byte repeated more often than a test
// could hold, kept as its count.
class fake_chunk {
public:
    fake_chunk(std::string text) : text_(std::move(text)), size_(std::ssize(text_)) {}
    fake_chunk(const char* text) : fake_chunk(std::string(text)) {}
    static fake_chunk repeated(char byte, std::int64_t count);

    std::int64_t size() const { return size_; }
    bool is_repeated() const { return repeated_; }
    // Copies the first `n` bytes to `out` and drops them.
    void take(void* out, std::int64_t n);

private:
    std::string text_; // a repeated chunk: its one byte
    std::int64_t size_ = 0;
    bool repeated_ = false;
};

struct fake_file {
    // In `takes`: the WriteFile fails.
    static constexpr std::int32_t write_fails = -1;

    explicit fake_file(std::string file_name) : name(std::move(file_name)) {}

    std::string name;
    DWORD type = FILE_TYPE_DISK;
    bool present = true; // false: GetStdHandle gives the invalid handle
    // Each ReadFile delivers from the first one at most; none left: end. The reads that a
    // repeated chunk serves are counted, for fail(), but not logged: they can be more than a
    // log could hold.
    std::deque<fake_chunk> reads;
    std::vector<std::string> writes; // the bytes handed to each WriteFile
    std::deque<std::int32_t> takes;  // bytes each WriteFile takes, or write_fails; none left: all
    std::string output;              // what the writes took
    std::int64_t position = 0;       // moved by reads and by SetFilePointer
    bool seekable = true;
};

struct fake_console {
    // What a fresh console of the home platform reports: processed, line and echo input,
    // mouse input, insert and quick-edit mode with their extended flag, and auto position.
    // Any mode but 0 would serve: it only has to differ from the one the key wait sets.
    static constexpr DWORD initial_mode = 0x1F7;
    bool present = true; // false: opening CONIN$ and CONOUT$ fails
    DWORD mode = initial_mode;
    std::deque<INPUT_RECORD> events; // none left: the read fails rather than block
};

class fake_platform {
public:
    fake_platform();
    ~fake_platform();
    fake_platform(const fake_platform&) = delete;
    fake_platform& operator=(const fake_platform&) = delete;

    // Makes the `nth` call (from 1) of the named function fail; a name that is not one of
    // the platform calls throws, so that a misspelt one can't pass for a working fault.
    void fail(const std::string& function, int nth = 1);
    // The calls of one function, as logged.
    std::vector<std::string> calls_of(const std::string& function) const;

    fake_file in{"in"};
    fake_file out{"out"};
    fake_file err{"err"};
    fake_console console;
    std::vector<std::string> calls; // every call in order: function name and arguments

    // For the platform functions only: the fake alive, which `function` calls.
    static fake_platform& active(const char* function);
    bool called(const std::string& function, const std::string& arguments, bool logged = true);
    fake_file* file(HANDLE handle);
    std::string name_of(HANDLE handle);
    HANDLE conin() { return &console; }
    HANDLE conout() { return &conout_; }

private:
    static fake_platform* alive_;
    std::map<std::string, int> count_;
    std::map<std::string, std::set<int>> failures_;
    char conout_ = 0;
};

// Key events for the queue.
INPUT_RECORD key_down(WORD vk, DWORD state = 0, char ch = 0);
INPUT_RECORD key_up(WORD vk);
INPUT_RECORD other_event(WORD type);
