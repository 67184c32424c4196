/* SPDX-License-Identifier: MIT */
/* The least any durable run of the program must do, as a yardstick for the
 * benchmark: read both files, write the console bytes in one call, write
 * the table to a new file in one call, make it durable and rename it into
 * place. Plain C and linked statically like the program, so that only the
 * work differs. It takes the number of console bytes to write. */

#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "floor_files.h"

int main(int argc, char **argv)
{
    size_t console_bytes = argc > 1 ? strtoul(argv[1], NULL, 10) : 0;
    long table_bytes;
    if (console_bytes > sizeof console)
        console_bytes = sizeof console;
    slurp("WIRKLICH.DA", attendance, sizeof attendance);
    table_bytes = slurp("zyl.hi", table, sizeof table);
    memset(console, '.', console_bytes);
    if (write(1, console, console_bytes) != (ssize_t)console_bytes)
        return 1;
    if (replace_table(table_bytes) != 0)
        return 1;
    return 0;
}
