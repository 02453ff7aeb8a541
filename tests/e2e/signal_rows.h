// Rows of a table of signals, each named for its signal as the system names it.
#pragma once

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/cases.h"

namespace e2e {

struct signal_case : fib_tests::row {
    std::string name; // HUP, RTMIN, RTMAX
    int signal;
};

inline std::vector<signal_case> signal_rows(const std::vector<int>& signals)
{
    std::vector<signal_case> rows;
    for (const int signal : signals) {
        const char* name = signal == SIGRTMIN   ? "RTMIN"
                           : signal == SIGRTMAX ? "RTMAX"
                                                : sigabbrev_np(signal);
        rows.push_back({.name = name, .signal = signal});
    }
    return rows;
}

} // namespace e2e
