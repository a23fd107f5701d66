// Intel HEX as gpasm writes it, and read back: how much of the program memory a file fills
// (the configuration words lie above the program memory and do not count).
#include "player.h"

#include <algorithm>
#include <cctype>

namespace player {

namespace {

// One record: ":", its count, address and type, its data and its checksum (the two's
// complement of the sum of the bytes before it), in capital hex digits, and a line end.
void put_record(std::string &out, unsigned address, int type, const std::uint8_t *data, std::size_t count)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFF) + static_cast<unsigned>(type);
    auto put = [&](unsigned byte) {
        out += DIGITS[byte >> 4 & 15];
        out += DIGITS[byte & 15];
    };
    out += ':';
    put(static_cast<unsigned>(count));
    put(address >> 8 & 0xFF);
    put(address & 0xFF);
    put(static_cast<unsigned>(type));
    for (std::size_t i = 0; i < count; i++) {
        put(data[i]);
        sum += data[i];
    }
    put((0x100 - (sum & 0xFF)) & 0xFF);
    out += '\n';
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The byte at position i of a record line (two digits), or -1.
int byte_at(const std::string &line, std::size_t i)
{
    if (i + 1 >= line.size())
        return -1;
    int hi = hex_digit(line[i]), lo = hex_digit(line[i + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

}  // namespace

std::string intel_hex(std::vector<BLOCK> blocks)
{
    std::sort(blocks.begin(), blocks.end(), [](const BLOCK &a, const BLOCK &b) { return a.address < b.address; });
    std::string out;
    // gpasm starts every file in the first 64 KiB, even one whose data lie above.
    unsigned long segment = 0;
    const std::uint8_t zero[2] = {0, 0};
    put_record(out, 0, 4, zero, 2);
    // A record holds consecutive bytes up to the next 16-byte boundary: gathered here.
    std::uint8_t line[16];
    std::size_t count = 0;
    unsigned long start = 0;
    auto flush = [&]() {
        if (count == 0)
            return;
        if (start >> 16 != segment) {
            segment = start >> 16;
            const std::uint8_t upper[2] = {static_cast<std::uint8_t>(segment >> 8 & 0xFF),
                                           static_cast<std::uint8_t>(segment & 0xFF)};
            put_record(out, 0, 4, upper, 2);
        }
        put_record(out, static_cast<unsigned>(start & 0xFFFF), 0, line, count);
        count = 0;
    };
    for (const BLOCK &b : blocks)
        for (std::size_t i = 0; i < b.size; i++) {
            unsigned long address = b.address + i;
            if (count > 0 && (address != start + count || address % 16 == 0))
                flush();
            if (count == 0)
                start = address;
            line[count++] = b.bytes[i];
        }
    flush();
    out += ":00000001FF\n";
    return out;
}

long program_words(const std::string &hex, unsigned capacity)
{
    // Both families address the file in bytes, two to a program word; PIC16 configuration
    // words (2007h, bytes 400Eh) and PIC18 ones (300000h) lie above the program memory.
    unsigned long base = 0, end = 0;
    std::size_t pos = 0;
    while (pos < hex.size()) {
        std::size_t eol = hex.find('\n', pos);
        std::string line = hex.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? hex.size() : eol + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] != ':' || line.size() < 11)
            return -1;
        int count = byte_at(line, 1), type = byte_at(line, 7);
        int a_hi = byte_at(line, 3), a_lo = byte_at(line, 5);
        if (count < 0 || type < 0 || a_hi < 0 || a_lo < 0 || line.size() != 11 + 2 * static_cast<std::size_t>(count))
            return -1;
        int sum = 0;
        for (std::size_t i = 1; i < line.size(); i += 2) {
            int b = byte_at(line, i);
            if (b < 0)
                return -1;
            sum += b;
        }
        if (sum % 256 != 0)
            return -1;
        if (type == 1)
            break;
        if (type == 4 && count == 2) {
            base = static_cast<unsigned long>(byte_at(line, 9) * 256 + byte_at(line, 11)) << 16;
        } else if (type == 0 && count > 0) {
            unsigned long first = base + static_cast<unsigned long>(a_hi * 256 + a_lo);
            unsigned long last = first + static_cast<unsigned long>(count) - 1;
            if (first < 2ul * capacity && last / 2 + 1 > end)
                end = last / 2 + 1;
        }
    }
    return static_cast<long>(end);
}

}  // namespace player
