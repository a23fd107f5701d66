// The floor of picduet's work: only the unavoidable I/O, in the plainest fast way. Reads
// the input file whole with one read and writes a file of the given size with one write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::printf("usage: floor INPUT OUTPUT SIZE\n");
        return 2;
    }
    static char in[262144];
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0 || read(fd, in, sizeof in) < 0 || close(fd) != 0)
        return 1;
    std::size_t size = std::strtoul(argv[3], nullptr, 10);
    char *out = static_cast<char *>(std::malloc(size ? size : 1));
    if (!out)
        return 1;
    std::memset(out, ';', size);
    fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, out, size) != static_cast<ssize_t>(size) || close(fd) != 0)
        return 1;
    std::free(out);
    return 0;
}
