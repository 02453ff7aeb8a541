// Holds a write lock of fcntl, as dpkg and apt take theirs, on the file named: says "held" on
// its output once it has it, and keeps it until its input ends.
//   lock_holder FILE
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

void write_all(int descriptor, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

int fail(const char* what)
{
    write_all(2, std::string("lock_holder: ") + what + ": " + std::strerror(errno) + "\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        write_all(2, "usage: lock_holder FILE\n");
        return 2;
    }
    const int file = open(argv[1], O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return fail("open");
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(file, F_SETLK, &lock) != 0)
        return fail("fcntl");
    write_all(1, "held\n");
    for (char byte = 0;;) {
        const ssize_t got = read(0, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR))
            return 0;
    }
}
