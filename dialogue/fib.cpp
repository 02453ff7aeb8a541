// Asks which term of the Fibonacci sequence to show, shows it, and waits for a key.

#include <cstdint>

#include "console/console.h"

namespace {

constexpr const char* prompt = "\nQual numero da sequencia de fibonacci quer ver?\t";
constexpr const char* label = "\nAqui estah  ";
constexpr const char* out_of_range = "\nO numero deve ser de 1 a 46.\n";

// fib(46) is the last term that fits in 32 bits; below 1 the recursion would never end.
constexpr std::int32_t first_term = 1;
constexpr std::int32_t last_term = 46;

constexpr int status_shown = 0;
constexpr int status_no_term = 1;
constexpr int status_output_lost = 2;

} // namespace

// The n-th term, by plain two-way recursion: fib(1) = fib(2) = 1. Its unit is built so that
// each call here stays a call (dialogue/CMakeLists.txt).
std::int32_t fib(std::int32_t n)
{
    if (n == 1) {
        return 1;
    }
    if (n == 2) {
        return 1;
    }
    const std::int32_t previous = fib(n - 1);
    return previous + fib(n - 2);
}

int main()
{
    using console::cerr;
    using console::cin;
    using console::cout;

    console::startup();
    std::int32_t num = 0;
    cout.outstr(prompt);
    cin >> num;
    int status = status_shown;
    if (num >= first_term && num <= last_term) {
        const std::int32_t term = fib(num);
        cout.outstr(label);
        cout << term;
    } else {
        cerr.outstr(out_of_range);
        status = status_no_term;
    }
    console::getch();
    if (!console::shutdown() && status == status_shown) {
        status = status_output_lost;
    }
    return status;
}
