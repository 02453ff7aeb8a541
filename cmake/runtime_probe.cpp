// Built and run at configure time under the emulator: it starts only if the loader, the C
// library and the C++ library all resolve inside the unpacked runtime.
#include <string>

int main(int argc, char** argv)
{
    // A name read only when there is one: started with no arguments, argv[0] is null.
    return argc > 0 && !std::string(argv[0]).empty() ? 0 : 1;
}
