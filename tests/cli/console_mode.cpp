// SPDX-License-Identifier: MIT
// Runs a program on this process's console and tells what the console's
// output mode was before and after it, so that a test sees whether the
// program gave back the mode it found:
// console_mode REPORT PROGRAM [ARGUMENT]... writes "BEFORE AFTER STATUS"
// (the modes in hex, the program's exit status) to the file REPORT, or
// "none" when standard output is no console.

#include <cstdio>
#include <cstring>
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::FILE* report = std::fopen(argv[1], "wb");
    if (report == nullptr)
        return 2;
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD before = 0;
    if (GetConsoleMode(output, &before) == 0) {
        std::fputs("none\n", report);
        return std::fclose(report) == 0 ? 0 : 2;
    }
    char command[4096] = "";
    for (int i = 2; i < argc; ++i) {
        if (std::strlen(command) + std::strlen(argv[i]) + 4 > sizeof command)
            return 2;
        std::strcat(command, i > 2 ? " \"" : "\"");
        std::strcat(command, argv[i]);
        std::strcat(command, "\"");
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process) == 0) {
        std::fprintf(report, "cannot run %s: error %lu\n", argv[2], GetLastError());
        std::fclose(report);
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    DWORD after = 0;
    GetConsoleMode(output, &after);
    std::fprintf(report, "%lx %lx %lu\n", before, after, status);
    return std::fclose(report) == 0 ? 0 : 2;
}
