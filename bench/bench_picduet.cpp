// Google Benchmark: the track pass over the dense file, the merge and listing of its two
// full lists into memory, and the delay scaling and encoding alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "dense.h"
#include "driver.h"
#include "listing.h"
#include "midi.h"
#include "notes.h"
#include "values.h"

namespace {

// The dense file loaded in an exact-size buffer, both lists allocated, tracks 1 and 2 chosen.
struct DENSE {
    smf::Bytes bytes = dense::file();
    std::unique_ptr<BYTE[]> list1{new BYTE[OBUFFER]}, list2{new BYTE[OBUFFER]};
    DENSE()
    {
        start_values();
        ibuffer = bytes.data();
        ilength = static_cast<DWORD>(bytes.size());
        obuffer1 = list1.get();
        obuffer2 = list2.get();
        Division = 96;
        Track1 = 1;
        Track2 = 2;
    }
};

std::size_t list_records(const BYTE *list)
{
    std::size_t n = 0;
    while (!(read_tick(list + n * RECORD_SIZE) & 0x80000000))
        n++;
    return n;
}

void TrackPass(benchmark::State &state)
{
    DENSE d;
    for (auto _ : state) {
        track_pass(14);
        benchmark::DoNotOptimize(obuffer1[0]);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * ilength);
    state.counters["records"] = static_cast<double>(list_records(obuffer1) + list_records(obuffer2));
}

void MergeAndListing(benchmark::State &state)
{
    DENSE d;
    track_pass(14);
    std::size_t records = list_records(obuffer1) + list_records(obuffer2);
    static char memory[2 << 20];
    for (auto _ : state) {
        ListingFile = fmemopen(memory, sizeof memory, "wb");
        write_listing();  // header, merge, end marker and close
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records));
}

void ScaleAndEncode(benchmark::State &state)
{
    start_values();
    Division = 96;
    set_scale();
    DWORD delta = 0;
    BYTE delay[2];
    for (auto _ : state) {
        delta = (delta + 7) & 0x3FFF;
        benchmark::DoNotOptimize(encode_delay(scale_delay(delta), delay));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(TrackPass);
BENCHMARK(MergeAndListing);
BENCHMARK(ScaleAndEncode);
BENCHMARK_MAIN();
