// SPDX-License-Identifier: MIT
// Holds the run lock of a directory the way another run would, for the
// tests of runs that meet: hold_lock LOCKFILE SECONDS takes the lock, says
// "held" on standard output, keeps it for the time given and then lets go
// as a run does, removing the file first.

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    int fd = open(argv[1], O_RDWR | O_CREAT, 0666);
    struct flock exclusive {};
    exclusive.l_type = F_WRLCK;
    exclusive.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLKW, &exclusive) < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    usleep(static_cast<useconds_t>(std::atof(argv[2]) * 1e6));
    unlink(argv[1]);
    close(fd);
    return 0;
}
