/* SPDX-License-Identifier: MIT */
/* The line rules and the number reader of the rules floor, over a whole
 * file in memory: a line ends at a byte 13, with a byte 10 after it, and
 * the data end at the first byte 26. */
#ifndef FLOOR_LINES_H
#define FLOOR_LINES_H

#include <stdlib.h>
#include <string.h>

struct text {
    unsigned char length;
    char bytes[255];
};

struct reader {
    const unsigned char *at, *end;
};

static struct reader reader_of(const char *bytes, long size)
{
    struct reader r;
    const char *mark = memchr(bytes, 26, (size_t)size);
    r.at = (const unsigned char *)bytes;
    r.end = (const unsigned char *)(mark ? mark : bytes + size);
    if (r.end - r.at >= 3 && r.at[0] == 0xEF && r.at[1] == 0xBB && r.at[2] == 0xBF)
        r.at += 3;
    return r;
}

static void read_line(struct reader *r, struct text *line)
{
    const unsigned char *from = r->at, *at = r->at;
    while (at < r->end && *at != 13 && at - from < 255)
        ++at;
    line->length = (unsigned char)(at - from);
    memcpy(line->bytes, from, line->length);
    r->at = at;
}

static void skip_line(struct reader *r)
{
    const unsigned char *at = r->at;
    while (at < r->end && *at != 13)
        ++at;
    if (at < r->end)
        ++at;
    if (at < r->end && *at == 10)
        ++at;
    r->at = at;
}

static int digit_of(char c, int hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* A decimal number, or $ and hexadecimal digits of 32 bits, with a sign;
 * a malformed one ends the floor with the program's status. */
static long read_integer(struct reader *r)
{
    char token[32];
    size_t length = 0, i = 0;
    int negative = 0, hex = 0, digit;
    unsigned long value = 0;
    while (r->at < r->end && *r->at <= ' ')
        ++r->at;
    while (r->at < r->end && *r->at > ' ' && length < sizeof token)
        token[length++] = (char)*r->at++;
    if (length == 0)
        return 0;
    if (token[0] == '+' || token[0] == '-')
        negative = token[i++] == '-';
    if (i < length && token[i] == '$')
        hex = 1, ++i;
    if (i == length)
        exit(106);
    for (; i < length; ++i) {
        if ((digit = digit_of(token[i], hex)) < 0)
            exit(106);
        value = value * (hex ? 16 : 10) + (unsigned long)digit;
        if (value > (hex ? 0xFFFFFFFFUL : negative ? 2147483648UL : 2147483647UL))
            exit(106);
    }
    if (hex)
        return (int)(negative ? 0U - (unsigned)value : (unsigned)value);
    return negative ? -(long)value : (long)value;
}

#endif
