/* The least a program can do for the same dialogue: write the 50 bytes of the prompt, read the
   line, write the label and the term and, on a terminal, wait for one key with the input raw and
   put the terminal back. */
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static int fib(int n)
{
    return n <= 2 ? 1 : fib(n - 1) + fib(n - 2);
}

int main(void)
{
    static const char prompt[] = "\r\nQual numero da sequencia de fibonacci quer ver?\t";
    static const char label[] = "\r\nAqui estah  ";
    char line[64];
    char answer[sizeof label + 10];
    char digits[10];
    size_t count = 0;
    size_t i;
    ssize_t got;
    int term;
    struct termios saved;
    struct termios raw;
    if (write(1, prompt, sizeof prompt - 1) < 0 || (got = read(0, line, sizeof line - 1)) < 0) {
        return 1;
    }
    line[got] = '\0';
    term = fib(atoi(line));
    do {
        digits[count++] = (char)('0' + term % 10);
        term /= 10;
    } while (term > 0);
    memcpy(answer, label, sizeof label - 1);
    for (i = 0; i < count; ++i) {
        answer[sizeof label - 1 + i] = digits[count - 1 - i];
    }
    if (write(1, answer, sizeof label - 1 + count) < 0) {
        return 1;
    }
    if (tcgetattr(0, &saved) == 0) {
        raw = saved;
        cfmakeraw(&raw);
        tcsetattr(0, TCSANOW, &raw);
        (void)!read(0, line, 1);
        tcsetattr(0, TCSANOW, &saved);
    }
    return 0;
}
