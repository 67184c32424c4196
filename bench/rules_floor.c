/* SPDX-License-Identifier: MIT */
/* The work the rules of an update run require, written plainly, as the
 * third yardstick of the benchmark: the fair floor's calls (the lock file,
 * the directory scan, three reads of the attendance file and one of the
 * table, the new table written, made durable and renamed, the directory
 * made durable), and with them the work of the run itself: the handlers
 * of the signals that end a run, both files parsed by the line rules and
 * the number reader, the raise pass, the bubble sort and both passes with
 * a dot for every comparison. It makes the program's console and table
 * bytes for the benchmark's files; it knows no warning, no stop and no
 * first run. Plain C and linked statically like the program. */

#define _GNU_SOURCE

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "floor_files.h"
#include "floor_lines.h"
#include "floor_signals.h"

struct entry {
    struct text name;
    short score;
};

static struct text names[100];
static int name_count;
static struct entry entries[101];
static int entry_count;
static char new_table[1 << 16];
static size_t console_length, table_length;

static void load_attendance(void)
{
    struct text ignored;
    long size = slurp("WIRKLICH.DA", attendance, sizeof attendance);
    struct reader r = reader_of(attendance, size);
    name_count = 0;
    while (r.at < r.end) {
        read_line(&r, &names[name_count]);
        skip_line(&r);
        read_line(&r, &ignored);
        skip_line(&r);
        ++name_count;
    }
    names[name_count].length = 0;
}

static void load_table(long size)
{
    struct reader r = reader_of(table, size);
    entry_count = 0;
    while (r.at < r.end) {
        read_line(&r, &entries[entry_count].name);
        skip_line(&r);
        entries[entry_count].score = (short)read_integer(&r);
        skip_line(&r);
        ++entry_count;
    }
    entries[entry_count].name.length = 0;
    entries[entry_count].score = 0;
}

static int same(const struct text *a, const struct text *b)
{
    return a->length == b->length && memcmp(a->bytes, b->bytes, a->length) == 0;
}

static void say(const char *text)
{
    size_t n = strlen(text);
    memcpy(console + console_length, text, n);
    console_length += n;
}

static void dot(void)
{
    console[console_length++] = '.';
}

static void write_record(const struct text *name, int score)
{
    char digits[8];
    int n = 0;
    unsigned magnitude = score < 0 ? 0U - (unsigned)score : (unsigned)score;
    memcpy(new_table + table_length, name->bytes, name->length);
    table_length += name->length;
    memcpy(new_table + table_length, "\r\n", 2);
    table_length += 2;
    if (score < 0)
        new_table[table_length++] = '-';
    do
        digits[n++] = (char)('0' + magnitude % 10);
    while ((magnitude /= 10) != 0);
    while (n > 0)
        new_table[table_length++] = digits[--n];
    memcpy(new_table + table_length, "\r\n", 2);
    table_length += 2;
}

static void raise_scores(void)
{
    int i, j;
    say("INCREASING USERS' SCORE ");
    for (i = 0; i <= name_count; ++i)
        for (j = 0; j <= entry_count; ++j) {
            dot();
            if (same(&names[i], &entries[j].name) && entries[j].score < 32767)
                ++entries[j].score;
        }
    say("\r\n");
}

static void rank_entries(void)
{
    int bound = entry_count, last, j;
    say("BuBbLeSoRTiNg ");
    while (bound > 0) {
        last = 0;
        for (j = 0; j < bound; ++j) {
            dot();
            if (entries[j].score < entries[j + 1].score) {
                struct entry held = entries[j];
                entries[j] = entries[j + 1];
                entries[j + 1] = held;
                last = j;
            }
        }
        bound = last;
    }
    say("\r\nSORTiNG FiNiSHED!\r\n");
}

static void write_passes(void)
{
    int i, j, found;
    say("\r\no------------------------------o\r\n| UPDATING ZYL.HI, PLEASE WAIT |\r\n"
        "o------------------------------o\r\nPASS 1 ");
    for (j = 0; j <= entry_count; ++j) {
        dot();
        if (entries[j].name.length != 0)
            write_record(&entries[j].name, entries[j].score);
    }
    say("\r\nPASS 2 ");
    load_attendance();
    for (i = 0; i <= name_count; ++i) {
        found = 0;
        for (j = 0; j <= entry_count; ++j) {
            dot();
            if (same(&names[i], &entries[j].name))
                found = 1;
        }
        if (!found)
            write_record(&names[i], 1);
    }
}

static int is_leftover(const char *name)
{
    const char *digits = name + strlen("zyl.hi.");
    if (strncmp(name, "zyl.hi.", strlen("zyl.hi.")) != 0 || *digits < '0' || *digits > '9')
        return 0;
    while (*digits >= '0' && *digits <= '9')
        ++digits;
    return strcmp(digits, ".tmp") == 0;
}

static void remove_leftovers(void)
{
    DIR *scan = opendir(".");
    struct dirent *entry;
    if (scan == NULL)
        exit(1);
    while ((entry = readdir(scan)) != NULL)
        if (is_leftover(entry->d_name))
            unlink(entry->d_name);
    closedir(scan);
}

/* zyl.hi.PID.tmp, as the program names its new table. */
static void name_temporary(void)
{
    char digits[16];
    int n = 0;
    size_t at = strlen("zyl.hi.");
    unsigned long pid = (unsigned long)getpid();
    memcpy(temporary, "zyl.hi.", at);
    do
        digits[n++] = (char)('0' + pid % 10);
    while ((pid /= 10) != 0);
    while (n > 0)
        temporary[at++] = digits[--n];
    strcpy(temporary + at, ".tmp");
}

static void put_out(int fd, const char *bytes, size_t size)
{
    if (write(fd, bytes, size) != (ssize_t)size)
        exit(1);
}

int main(void)
{
    struct flock whole;
    int lock, fd, dir;
    long table_bytes;

    install_handlers();
    load_attendance();

    block();
    lock = open("zyl.hi.lock", O_RDWR | O_CREAT | O_EXCL, 0644);
    lock_made = lock >= 0;
    unblock();
    memset(&whole, 0, sizeof whole);
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (lock < 0 || fcntl(lock, F_SETLK, &whole) != 0)
        return 1;

    fd = open("zyl.hi", O_RDONLY);
    if (fd < 0)
        return 1;
    remove_leftovers();
    table_bytes = 0;
    for (long n; (n = read(fd, table + table_bytes, sizeof table - (size_t)table_bytes)) > 0;)
        table_bytes += n;
    load_table(table_bytes);
    load_attendance();
    close(fd);

    raise_scores();
    rank_entries();

    name_temporary();
    block();
    fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL, 0644);
    temporary_made = fd >= 0;
    unblock();
    if (fd < 0)
        return 1;

    write_passes();
    put_out(1, console, console_length);
    put_out(fd, new_table, table_length);
    if (fsync(fd) != 0 || close(fd) != 0)
        return 1;
    dir = open(".", O_RDONLY | O_DIRECTORY);
    block();
    if (rename(temporary, "zyl.hi") != 0)
        return 1;
    temporary_made = 0;
    unblock();
    if (dir < 0 || fsync(dir) != 0 || close(dir) != 0)
        return 1;

    console_length = 0;
    say(".\r\nFiNiSHED!\r\n\r\nNOW YOU SHOULD DELETE ZYL.WHO AND WIRKLICH.DA - YOUR UT IS OVER :)\r\n"
        "------------------------------------------------------------------\r\n"
        "ZYL_HI.EXE ORIGINAL FILESIZE : 8032 BYTES\r\nZYL.PPE ORIGINAL FILESIZE : 10364 BYTES\r\n");
    put_out(1, console, console_length);

    block();
    if (unlink("zyl.hi.lock") != 0)
        return 1;
    lock_made = 0;
    unblock();
    return close(lock) == 0 ? 0 : 1;
}
