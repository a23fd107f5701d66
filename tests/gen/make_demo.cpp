// Writes picduet's sample tune: "Frere Jacques" as a two-voice round, format 1, with the
// voices in tracks 1 and 2 so that the converter's default mapping takes them.
#include <cstdio>

#include "smf.h"

namespace {

const int DIVISION = 96;  // ticks per quarter note

struct NOTE {
    int pitch;
    int length;  // ticks
};

// One voice of the round, from middle C (60) up; a short gap after each note.
const NOTE TUNE[] = {
    {60, 96}, {62, 96}, {64, 96}, {60, 96},  {60, 96}, {62, 96}, {64, 96}, {60, 96},
    {64, 96}, {65, 96}, {67, 192},           {64, 96}, {65, 96}, {67, 192},
    {67, 48}, {69, 48}, {67, 48}, {65, 48}, {64, 96}, {60, 96},
    {67, 48}, {69, 48}, {67, 48}, {65, 48}, {64, 96}, {60, 96},
    {60, 96}, {55, 96}, {60, 192},           {60, 96}, {55, 96}, {60, 192},
};

smf::Bytes voice(const char *title, int channel, int transpose, std::uint32_t entry)
{
    smf::Bytes e;
    smf::name(e, 0, title);
    e.insert(e.end(), {0x00, std::uint8_t(0xC0 | channel), 73});  // flute
    std::uint32_t wait = entry;
    for (const NOTE &n : TUNE) {
        int gap = n.length / 8;
        smf::note_on(e, wait, channel, n.pitch + transpose, 96);
        smf::note_off(e, n.length - gap, channel, n.pitch + transpose);
        wait = gap;
    }
    smf::end_of_track(e, wait);
    return smf::track(e);
}

}  // namespace

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : "examples/demo.mid";
    smf::Bytes conductor;
    smf::name(conductor, 0, "Frere Jacques");
    smf::meta(conductor, 0, 0x58, {4, 2, 24, 8});  // 4/4
    smf::tempo(conductor, 0, 600000);             // 100 quarter notes per minute
    smf::end_of_track(conductor);

    smf::Bytes file = smf::cat({smf::header(1, 3, DIVISION), smf::track(conductor),
                                voice("Voice 1", 0, 0, 0), voice("Voice 2", 1, -12, 8 * DIVISION)});
    if (!smf::write_file(path, file)) {
        std::printf("Can't write file %s\n", path);
        return 1;
    }
    return 0;
}
