/* The least a program can do before it waits for input: write the 50 bytes of the prompt. */
#include <unistd.h>

int main(void)
{
    static const char prompt[] = "\r\nQual numero da sequencia de fibonacci quer ver?\t";
    char line[64];
    if (write(1, prompt, sizeof prompt - 1) < 0) {
        return 1;
    }
    return read(0, line, sizeof line) < 0;
}
