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

std::string printable(const std::string &s)
{
    std::string out = s;
    for (char &c : out)
        if (c < 0x20 || c >= 0x7F)  // 0x80 and up: below 0x20 where char is signed, else from 0x7F
            c = '?';
    return out;
}

std::string printable(const std::string &s, std::size_t width)
{
    std::string out = printable(s);
    if (width < 2)
        width = 2;
    return out.size() > width ? out.substr(0, width - 1) + "~" : out;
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

}  // namespace text
