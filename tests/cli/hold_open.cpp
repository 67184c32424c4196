// SPDX-License-Identifier: MIT
// Holds a file open on Windows with no sharing at all, the way another
// program (or another run, for the lock file) shuts everyone else out:
// hold_open FILE SECONDS says "held" on standard output once the file is
// open, keeps it for the time given and closes it. A lock file goes away
// when it closes, as the program's own does.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    bool lockFile = std::strstr(argv[1], ".lock") != nullptr;
    HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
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
