/* SPDX-License-Identifier: MIT */
/* What both floors share: the three buffers of a run and reading a whole
 * file into one of them. */
#ifndef FLOOR_FILES_H
#define FLOOR_FILES_H

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

static char attendance[1 << 16];
static char table[1 << 16];
static char console[1 << 16];

static long slurp(const char *name, char *into, size_t size)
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

#endif
