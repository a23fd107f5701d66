// libFuzzer target: one whole conversion from one input. The first four bytes answer the
// mapping questions, the rest is the MIDI file, placed in an allocation of exactly its own
// length. The listing goes to memory and must be complete whenever the run succeeds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver.h"
#include "listing.h"
#include "midi.h"
#include "values.h"

namespace {

// A reply from one byte: FF is an empty reply, anything else a small signed number.
std::string reply(std::uint8_t b)
{
    if (b == 0xFF)
        return "\n";
    return std::to_string(static_cast<int>(b) - 0x80) + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    obuffer1 = static_cast<HPSTR>(std::malloc(OBUFFER));
    obuffer2 = static_cast<HPSTR>(std::malloc(OBUFFER));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::uint8_t answers[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::size_t skip = size < 4 ? size : 4;
    std::memcpy(answers, data, skip);
    std::size_t length = size - skip;
    if (length >= IBUFFER)
        return -1;  // the loader refuses such a file before anything reads it

    HPSTR o1 = obuffer1, o2 = obuffer2;
    start_values();
    obuffer1 = o1;
    obuffer2 = o2;
    HPSTR file = static_cast<HPSTR>(std::malloc(length ? length : 1));
    if (length)
        std::memcpy(file, data + skip, length);
    // An empty file still gets a valid pointer, but no byte of it is loaded.
    ibuffer = file;
    ilength = static_cast<DWORD>(length);

    std::string text = reply(answers[0]) + reply(answers[1]) + reply(answers[2]) + reply(answers[3]);
    Replies = fmemopen(&text[0], text.size(), "r");
    char *listing = nullptr;
    std::size_t listing_size = 0;
    std::strcpy(ofile, "fuzz.asm");

    int status = 0;
    try {
        DWORD first = header_step();
        mapping_dialogue();
        std::printf("\n");
        track_pass(first);
        report_tempo();
        ListingFile = open_memstream(&listing, &listing_size);
        write_listing();
    } catch (const RUN_END &end) {
        keep_listing();
        status = end.status;
    }
    if (ListingFile)  // the run ended inside the listing
        std::fclose(ListingFile);
    ListingFile = nullptr;
    std::fclose(Replies);
    Replies = stdin;

    if (status != 0 && status != 1)
        std::abort();
    static const char marker[] = "\r\n\tdt h'ff',h'ff'\r\n";
    bool complete = listing && listing_size >= sizeof marker - 1 &&
                    std::memcmp(listing + listing_size - (sizeof marker - 1), marker, sizeof marker - 1) == 0;
    if (status == 0 && !complete)
        std::abort();  // success reported for a listing that is not complete
    if (status == 1 && complete)
        std::abort();  // a failure after the listing was complete

    std::free(listing);
    std::free(file);
    ibuffer = nullptr;
    return 0;
}
