// Small text formatters of picduet's companions: printf into a string, exact seconds, outside
// text made printable.
// Integer arithmetic for the seconds, so that a time prints the same on every platform.
#include "text.h"

#include <cstdarg>
#include <cstdio>

namespace text {

std::string format(const char *f, ...)
{
    std::va_list args, again;
    va_start(args, f);
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, f, args);
    va_end(args);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(&out[0], out.size() + 1, f, again);
    va_end(again);
    return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at s[i] of a character that prints (no control
// of C0 or C1, no character that only steers the text's direction or breaks its lines), or 0.
std::size_t printable_sequence(const std::string &s, std::size_t i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F)
        return 1;
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    unsigned long code = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; k++) {
        unsigned char b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (b & 0x3F);
    }
    // The shortest form only, no surrogate, nothing beyond U+10FFFF.
    static const unsigned long least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    bool steers = code < 0xA0 || code == 0x061C || (code >= 0x200B && code <= 0x200F) ||
                  (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x2069) || code == 0xFEFF;
    return steers ? 0 : n;
}

}  // namespace

std::string printable(const std::string &s)
{
    return printable(s, std::string::npos);
}

std::string printable(const std::string &s, std::size_t width)
{
    if (width < 2)
        width = 2;
    std::string out;
    std::size_t characters = 0, cut = 0;  // cut: where the text ends if it must end in '~'
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = printable_sequence(s, i);
        if (characters == width - 1)
            cut = out.size();
        if (characters == width) {
            out.resize(cut);
            return out + "~";
        }
        out += n ? s.substr(i, n) : std::string(1, '?');
        i += n ? n : 1;
        characters++;
    }
    return out;
}

std::size_t characters(const std::string &s)
{
    std::size_t n = 0;
    for (char c : s)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string padded(const std::string &s, std::size_t width)
{
    std::size_t n = characters(s);
    return n < width ? s + std::string(width - n, ' ') : s;
}

std::string seconds(std::uint64_t us, int decimals)
{
    std::uint64_t unit = 1000000;
    for (int i = 0; i < decimals && unit > 1; i++)
        unit /= 10;
    std::uint64_t units = us / unit + (us % unit >= (unit + 1) / 2 && unit > 1 ? 1 : 0);
    std::uint64_t per_second = 1000000 / unit;
    if (decimals <= 0)
        return format("%llu", static_cast<unsigned long long>(units));
    return format("%llu.%0*llu", static_cast<unsigned long long>(units / per_second), decimals,
                  static_cast<unsigned long long>(units % per_second));
}

std::string shell_word(const std::string &word)
{
    bool plain = !word.empty();
    for (char c : word)
        plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          std::string("_./:,=+-").find(c) != std::string::npos);
    if (plain)
        return word;
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace text
