// picduet: variable-length numbers and counted names in the loaded file.
// Fixed-width big-endian reads, the end of the data and the bounds check are inline in midi.h.
#include "midi.h"

DWORD get_var_len(HPSTR &p)
{
    DWORD n = 0;
    HPSTR end = data_end();
    while (p < end) {
        BYTE b = *p++;
        n = (n << 7) + (b & 0x7F);  // bits shifted beyond bit 31 are lost, as they must be
        if (!(b & 0x80))
            return n;
    }
    Truncated = 1;  // the data ended inside the number
    return n;
}

void copy_name(HPSTR s, DWORD len, HPSTR d)
{
    while (len) {
        *d++ = *s++;
        len--;
    }
    *d = 0;
}
