// SPDX-License-Identifier: MIT
// The least any durable run of the program must do, as a yardstick for the
// benchmark: read both files, write the console bytes in one call, write
// the table to a new file in one call, make it durable and rename it into
// place. It takes the number of console bytes to write as its argument.

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string slurp(const char* name)
{
    std::string bytes;
    int fd = open(name, O_RDONLY);
    if (fd < 0)
        std::exit(2);
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t consoleBytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 0;
    std::string attendance = slurp("WIRKLICH.DA");
    std::string table = slurp("zyl.hi");
    std::string console(consoleBytes, '.');
    if (write(1, console.data(), console.size()) != static_cast<ssize_t>(console.size()))
        return 1;
    int fd = open("zyl.hi.tmp", O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || write(fd, table.data(), table.size()) != static_cast<ssize_t>(table.size()) ||
        fsync(fd) != 0 || close(fd) != 0 || rename("zyl.hi.tmp", "zyl.hi") != 0)
        return 1;
    int dir = open(".", O_RDONLY | O_DIRECTORY);
    if (dir < 0 || fsync(dir) != 0 || close(dir) != 0)
        return 1;
    return 0;
}
