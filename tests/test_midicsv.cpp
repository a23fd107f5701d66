// Cross-check of the reader against an independent one: midicsv's listing of the note
// events of generated files must match the records picduet collects, track by track.
#include <random>
#include <sstream>

#include "support.h"

namespace {

// A track of ordinary content: notes on several channels, controllers, program changes,
// pitch bends, text and system exclusive events, with running status wherever it applies.
Bytes random_track(std::mt19937 &rng, int events)
{
    Bytes e;
    int status = -1;
    auto channel_event = [&](int st, std::initializer_list<int> data) {
        if (st != status)
            e.push_back(static_cast<std::uint8_t>(st));
        status = st;
        for (int d : data)
            e.push_back(static_cast<std::uint8_t>(d));
    };
    smf::name(e, 0, "Generated");
    status = -1;
    for (int i = 0; i < events; i++) {
        smf::var_len(e, rng() % 4 == 0 ? 0 : rng() % 300);
        int ch = rng() % 4 == 0 ? rng() % 16 : rng() % 3;
        switch (rng() % 10) {
        case 0:
            channel_event(0xB0 | ch, {int(rng() % 120), int(rng() % 128)});
            break;
        case 1:
            channel_event(0xC0 | ch, {int(rng() % 128)});
            break;
        case 2:
            channel_event(0xE0 | ch, {int(rng() % 128), int(rng() % 128)});
            break;
        case 3: {
            e.insert(e.end(), {0xFF, 0x01, 3, 't', 'x', 't'});
            status = -1;  // running status is not used behind a meta event in a standard file
            break;
        }
        case 4:
            e.insert(e.end(), {0xF0, 3, 0x43, 0x12, 0xF7});
            status = -1;
            break;
        case 5:
            channel_event(0x80 | ch, {int(rng() % 128), int(rng() % 128)});
            break;
        default:
            channel_event(0x90 | ch, {int(rng() % 128), int(rng() % 3 == 0 ? 0 : 1 + rng() % 127)});
            break;
        }
    }
    smf::end_of_track(e);
    return smf::track(e);
}

// midicsv's note events of one track (numbered from 1) and channel (0 to 15, or -1 for all).
std::vector<RECORD> midicsv_notes(const std::string &csv, int track, int channel)
{
    std::vector<RECORD> out;
    std::istringstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string f[6];
        for (int i = 0; i < 6 && std::getline(fields, f[i], ','); i++)
            f[i].erase(0, f[i].find_first_not_of(' '));
        bool on = f[2] == "Note_on_c", off = f[2] == "Note_off_c";
        if ((!on && !off) || std::stoi(f[0]) != track)
            continue;
        if (channel >= 0 && std::stoi(f[3]) != channel)
            continue;
        BYTE status = on && std::stoi(f[5]) != 0 ? 1 : 0;
        out.push_back({DWORD(std::stoul(f[1])), status, BYTE(std::stoi(f[4]))});
    }
    return out;
}

}  // namespace

TEST(Midicsv, RecordsMatchAnIndependentReader)
{
    REQUIRE_TOOL("midicsv", "midicsv");
    std::string dir = temp_dir();
    std::mt19937 rng(20261222);
    for (int file = 0; file < 4; file++) {
        Bytes f = smf::header(1, 4, 96);
        for (int t = 0; t < 4; t++)
            f = smf::cat({f, random_track(rng, 400 + 200 * t)});
        std::string mid = dir + "/r" + std::to_string(file) + ".mid";
        ASSERT_TRUE(smf::write_file(mid, f));
        ASSERT_EQ(run_program({"midicsv", mid, mid + ".csv"}, dir, "").status, 0);
        std::string csv = file_text(mid + ".csv");
        ASSERT_GT(midicsv_notes(csv, 1, -1).size(), 100u) << "the files must hold notes to compare";

        for (WORD track = 0; track < 4; track++) {
            for (int channel = 0; channel <= 16; channel++) {
                LoadedFile run(f);
                Track1 = track;
                Channel1 = static_cast<BYTE>(channel);
                Track2 = 0xFFFF;
                testing::internal::CaptureStdout();
                track_pass(14);
                testing::internal::GetCapturedStdout();
                EXPECT_EQ(records(obuffer1), midicsv_notes(csv, track + 1, channel - 1))
                    << "file " << file << " track " << track << " channel " << channel;
            }
        }
    }
}
