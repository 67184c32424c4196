/* SPDX-License-Identifier: MIT */
/* What the floors share: the three buffers of a run, reading a whole
 * file into one of them and putting the new table in place. */
#ifndef FLOOR_FILES_H
#define FLOOR_FILES_H

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static char attendance[1 << 16];
static char table[1 << 16];
static char console[1 << 16];

static inline long slurp(const char *name, char *into, size_t size)
{
    int fd = open(name, O_RDONLY);
    long got = 0;
    ssize_t n;
    if (fd < 0)
        exit(2);
    while ((n = read(fd, into + got, size - (size_t)got)) > 0)
        got += n;
    close(fd);
    return got;
}

/* Puts the table's bytes in place of the table as a run must: a new file
 * written in one call and made durable, renamed over the old one, and the
 * directory made durable. */
static inline int replace_table(long table_bytes)
{
    int fd = open("zyl.hi.tmp", O_WRONLY | O_CREAT | O_EXCL, 0644);
    int dir;
    if (fd < 0 || write(fd, table, (size_t)table_bytes) != table_bytes || fsync(fd) != 0 ||
        close(fd) != 0 || rename("zyl.hi.tmp", "zyl.hi") != 0)
        return 1;
    dir = open(".", O_RDONLY | O_DIRECTORY);
    if (dir < 0 || fsync(dir) != 0 || close(dir) != 0)
        return 1;
    return 0;
}

#endif
