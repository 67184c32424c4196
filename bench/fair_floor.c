/* SPDX-License-Identifier: MIT */
/* The work every update run must do and nothing more, as the fair yardstick
 * of the benchmark: create, lock and at the end remove the lock file; scan
 * the directory once; read the attendance file three times and the table
 * once; write the console bytes of the run up to the table's rename in one
 * call; write the new table in one call, make it durable, rename it into
 * place and make the directory durable; then write the closing banner.
 * Plain C and linked statically like the program, so that only the work
 * differs. It takes the console byte counts before and after the rename. */

#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "floor_files.h"

static size_t clamp(const char *text)
{
    size_t n = text ? strtoul(text, NULL, 10) : 0;
    return n > sizeof console ? sizeof console : n;
}

int main(int argc, char **argv)
{
    size_t before = clamp(argc > 1 ? argv[1] : NULL);
    size_t after = clamp(argc > 2 ? argv[2] : NULL);
    struct flock whole = {0};
    long table_bytes;
    int lock, entries = 0;
    DIR *scan;

    lock = open("zyl.hi.lock", O_RDWR | O_CREAT, 0666);
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (lock < 0 || fcntl(lock, F_SETLK, &whole) != 0)
        return 1;
    scan = opendir(".");
    if (scan == NULL)
        return 1;
    while (readdir(scan) != NULL)
        ++entries;
    closedir(scan);
    if (entries == 0)
        return 1;

    slurp("WIRKLICH.DA", attendance, sizeof attendance);
    table_bytes = slurp("zyl.hi", table, sizeof table);
    slurp("WIRKLICH.DA", attendance, sizeof attendance);
    slurp("WIRKLICH.DA", attendance, sizeof attendance);

    memset(console, '.', before);
    if (write(1, console, before) != (ssize_t)before)
        return 1;
    if (replace_table(table_bytes) != 0)
        return 1;
    if (write(1, console, after) != (ssize_t)after)
        return 1;
    if (unlink("zyl.hi.lock") != 0 || close(lock) != 0)
        return 1;
    return 0;
}
