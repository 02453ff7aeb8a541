// The plain recursive term, as a reference for the program's speed: bench/run builds it with
// every call kept, as the program's fib is built, and folded by the compiler.
#include <cstdio>
#include <cstdlib>

int fib(int n)
{
    if (n == 1) {
        return 1;
    }
    if (n == 2) {
        return 1;
    }
    return fib(n - 1) + fib(n - 2);
}

int main(int argc, char** argv)
{
    std::printf("%d\n", fib(argc > 1 ? std::atoi(argv[1]) : 40));
}
