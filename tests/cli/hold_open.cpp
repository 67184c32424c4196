// SPDX-License-Identifier: MIT
// Holds a file open on Windows the way another program does (a virus
// scanner, an indexer, a sync client, or another run for the lock file):
// hold_open FILE SECONDS [SHARE] says "held" on standard output once the
// file is open, keeps it for the time given and closes it. SHARE names
// what others may still do with it: any of r (read), w (write) and
// d (delete, which includes replacing it), or "none", the default, which
// shuts everyone else out. A lock file goes away when it closes, as the
// program's own does.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace {

DWORD shareModeOf(const char* letters)
{
    DWORD mode = 0;
    if (std::strcmp(letters, "none") == 0)
        return mode;
    for (const char* c = letters; *c != '\0'; ++c) {
        if (*c == 'r')
            mode |= FILE_SHARE_READ;
        else if (*c == 'w')
            mode |= FILE_SHARE_WRITE;
        else if (*c == 'd')
            mode |= FILE_SHARE_DELETE;
        else
            std::exit(2);
    }
    return mode;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    DWORD share = argc == 4 ? shareModeOf(argv[3]) : 0;
    bool lockFile = std::strstr(argv[1], ".lock") != nullptr;
    HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | (lockFile ? FILE_FLAG_DELETE_ON_CLOSE : 0),
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "%s: error %lu\n", argv[1], GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(std::atof(argv[2]) * 1000));
    CloseHandle(file);
    return 0;
}
