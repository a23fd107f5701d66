// picduet: reading console replies, the default file extension and numeric replies.
// No reply is ever refused here; the run decides what a reply that does not fit means.
#include <cstdio>
#include <cstring>

#include "driver.h"
#include "values.h"

std::size_t read_reply(char *buf, std::size_t size, NUMSCAN *scan)
{
    std::fflush(stdout);  // the prompt must be visible before the reply is read
    std::size_t length = 0;
    int c;
    // End of input counts as the end of the line: no reply at all reads as an empty one.
    while ((c = std::getc(Replies)) != EOF && c != '\n') {
        if (length + 1 < size)
            buf[length] = static_cast<char>(c);
        if (scan)
            num_feed(*scan, c);
        length++;
    }
    buf[length + 1 < size ? length : size - 1] = 0;
    return length;
}

// A name keeps its own extension when a full stop stands behind its last folder separator.
// Both / and \ separate folders, on every platform: a full stop in a folder's name
// (./song, songs.d/song) must not pass for the extension of the file.
bool needs_extension(const char *filename)
{
    std::size_t end = std::strlen(filename);
    if (end == 0)
        return false;
    for (std::size_t i = end; i-- > 0;) {
        if (filename[i] == '\\' || filename[i] == '/')
            return true;
        if (filename[i] == '.')
            return false;
    }
    return true;
}

void add_extension(char *filename, const char *extension)
{
    if (needs_extension(filename))
        std::strcpy(filename + std::strlen(filename), extension);
}

void num_feed(NUMSCAN &scan, int c)
{
    switch (scan.phase) {
    case 0:
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
            return;
        scan.phase = 1;
        if (c == '+' || c == '-') {
            scan.negative = c == '-';
            return;
        }
        [[fallthrough]];
    case 1:
    case 2:
        if (c >= '0' && c <= '9') {
            scan.value = scan.value * 10u + static_cast<DWORD>(c - '0');
            scan.phase = 2;
        } else {
            scan.phase = 3;
        }
        return;
    default:
        return;
    }
}

DWORD num_value(const NUMSCAN &scan)
{
    return scan.negative ? 0u - scan.value : scan.value;
}

DWORD convert_number(const char *text)
{
    NUMSCAN scan{};
    while (*text)
        num_feed(scan, static_cast<unsigned char>(*text++));
    return num_value(scan);
}

int signed16(WORD value)
{
    return value >= 0x8000 ? static_cast<int>(value) - 0x10000 : static_cast<int>(value);
}
