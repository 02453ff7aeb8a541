// Built and run at configure time under the emulator: it starts only if the loader, the C
// library and the C++ library all resolve inside the unpacked runtime.
#include <string>

int main(int argc, char** argv)
{
    const std::string name(argv[0]);
    return argc > 0 && !name.empty() ? 0 : 1;
}
