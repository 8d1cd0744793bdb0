// The least a listing of registry files costs as a process: each file named read through once in
// large blocks and its lines counted, nothing kept. Prints the count.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    static char block[1 << 16];
    unsigned long long lines = 0;
    for (int i = 1; i < argc; ++i) {
        const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 1;
        for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) {
            const char* const end = block + n;
            for (const char* p = block; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))));
                 ++p)
                ++lines;
        }
        ::close(fd);
    }
    std::printf("%llu\n", lines);
    return 0;
}
