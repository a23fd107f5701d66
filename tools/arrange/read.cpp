// picduet-arrange: reads a MIDI file as picduet does (chunks numbered from 0 whatever their
// type, running status kept across every event, names, tempos), with its lyrics and time
// signatures, but refuses a file whose data ends early: a tune cut short would be arranged as
// if it were whole; and loads the file, up to the size whose report and arrangement fit a
// bounded memory.
#include <cstring>
#include <filesystem>

#include "arrange.h"
#include "cursor.h"
#include "files.h"

namespace arrange {

namespace {

// Note starts wait for their stops here, oldest first, per channel and key.
struct WAITING {
    std::vector<std::size_t> notes;
    std::size_t head = 0;
};

struct READER {
    SONG &song;
    const std::uint8_t *data;
    std::uint8_t status;  // running status, kept for the whole file as picduet keeps it
    long order;
    std::string error;
    std::vector<WAITING> open;  // 16 channels times 128 keys, reused for every track
    std::vector<std::size_t> touched;
};

std::string at(const READER &r, const CURSOR &c)
{
    return " (byte " + std::to_string(c.p - r.data) + ")";
}

bool read_meta(READER &r, CURSOR &c, const CURSOR &event, int track, std::uint64_t ticks, bool &end_of_track)
{
    std::uint8_t type;
    std::uint32_t len;
    const std::uint8_t *d;
    if (!get_byte(c, type) || !get_var_len(c, len) || !get_bytes(c, len, d))
        return false;
    TRACK &t = r.song.tracks[track];
    if (type == 0x03) {
        std::string name(reinterpret_cast<const char *>(d), len < 255 ? len : 255);
        name = name.substr(0, name.find('\0'));
        // picduet's song name: chunk 0 names the song, later chunks only while it is empty.
        if (track == 0 || r.song.song_name.empty())
            r.song.song_name = name;
        if (t.name.empty())
            t.name = name;
    } else if ((type == 0x05 || type == 0x01) && len > 0 && d[0] != '@') {
        // A syllable of the lyrics, or a text event, as karaoke files carry their lyrics
        // (their headers start with '@').
        r.song.lyrics.push_back({track, ticks, type == 0x05});
    } else if (type == 0x58 && len >= 2 && d[0] > 0 && d[1] <= 6) {
        r.song.meters.push_back({track, ticks, d[0], 1 << d[1]});  // a unit of 1/64 at the finest
    } else if (type == 0x2F) {
        end_of_track = true;
    } else if (type == 0x51) {
        if (len < 3) {
            r.error = "track " + std::to_string(track) + " has a tempo event of " + std::to_string(len) +
                      " bytes, not 3" + at(r, event);
            return false;
        }
        r.song.tempos.push_back({track, ticks, (std::uint32_t(d[0]) << 16) | (std::uint32_t(d[1]) << 8) | d[2]});
    }
    return true;
}

bool read_track(READER &r, CURSOR c, int track)
{
    std::uint64_t ticks = 0;
    bool end_of_track = false, ok = true;
    CURSOR event = c;  // where the event being read starts, for messages
    while (ok && !end_of_track && c.p < c.end) {
        event = c;
        std::uint32_t delta;
        if (!get_var_len(c, delta)) {
            ok = false;
            break;
        }
        ticks += delta;
        if (c.p < c.end && (*c.p & 0x80))
            r.status = *c.p++;
        std::uint8_t cls = (r.status & 0xF0) == 0xF0 ? r.status : std::uint8_t(r.status & 0xF0);
        int channel = (r.status & 0x0F) + 1;
        const std::uint8_t *d;
        std::uint32_t len;
        switch (cls) {
        case 0x80:
        case 0x90: {
            if (!get_bytes(c, 2, d)) {
                ok = false;
                break;
            }
            r.song.tracks[track].note_events[channel - 1]++;
            r.song.note_events.push_back({track, channel, static_cast<std::uint32_t>(ticks),
                                          cls == 0x90 && d[1] != 0, d[0]});
            if (d[0] & 0x80)
                break;  // not a note number: picduet's octave window drops it
            std::size_t key = static_cast<std::size_t>(channel - 1) * 128 + d[0];
            WAITING &waiting = r.open[key];
            if (cls == 0x90 && d[1] != 0) {
                if (waiting.notes.empty())
                    r.touched.push_back(key);
                waiting.notes.push_back(r.song.notes.size());
                r.song.notes.push_back({track, channel, d[0], d[1], ticks, ticks, r.order++});
            } else if (waiting.head < waiting.notes.size()) {
                r.song.notes[waiting.notes[waiting.head++]].stop = ticks;
            }
            break;
        }
        case 0xC0:
            if (!get_bytes(c, 1, d)) {
                ok = false;
                break;
            }
            r.song.programs.push_back({track, channel, ticks, d[0] & 0x7F});
            break;
        case 0xA0:
        case 0xB0:
        case 0xE0:
        case 0xF2:
            ok = get_bytes(c, 2, d);
            break;
        case 0xD0:
        case 0xF3:
            ok = get_bytes(c, 1, d);
            break;
        case 0xF0:
        case 0xF7:
            ok = get_var_len(c, len) && get_bytes(c, len, d);
            break;
        case 0xF6:
        case 0xF8:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFE:
            break;
        case 0xFF:
            ok = read_meta(r, c, event, track, ticks, end_of_track);
            break;
        default:
            // Undefined statuses, and running status before any status: on to the next byte
            // with bit 7 set, as picduet does.
            while (c.p < c.end && !(*c.p & 0x80))
                c.p++;
            break;
        }
    }
    // Notes still sounding at the end of the track stop there.
    for (std::size_t key : r.touched) {
        WAITING &waiting = r.open[key];
        for (std::size_t i = waiting.head; i < waiting.notes.size(); i++)
            r.song.notes[waiting.notes[i]].stop = ticks;
        waiting = WAITING();
    }
    r.touched.clear();
    if (!ok && r.error.empty())
        r.error = "track " + std::to_string(track) + " ends inside an event" + at(r, event);
    return ok;
}

}  // namespace

bool read_song(const std::uint8_t *data, std::size_t size, SONG &song, std::string &error)
{
    song = SONG();
    song.bytes = size;
    READER r{song, data, 0, 0, "", std::vector<WAITING>(16 * 128), {}};
    CURSOR c{data, data + size};
    std::uint32_t id, length, format, tracks, division;
    if (size < 4 || std::memcmp(data, "MThd", 4) != 0) {
        error = "not a MIDI file: it does not start with MThd";
        return false;
    }
    c.p += 4;
    const std::uint8_t *skip;
    if (!get_number(c, 4, length) || length < 6 || !get_number(c, 2, format) || !get_number(c, 2, tracks) ||
        !get_number(c, 2, division) || !get_bytes(c, length - 6, skip)) {
        error = size < 14 || length >= 6 ? "the file ends inside its header chunk"
                                         : "the header chunk is " + std::to_string(length) + " bytes long, below 6";
        return false;
    }
    song.format = static_cast<int>(format);
    song.declared = static_cast<int>(tracks);
    song.division = static_cast<int>(division);
    if (division & 0x8000) {
        error = "its time division is SMPTE time, which picduet cannot convert";
        return false;
    }
    if (division == 0) {
        error = "its time division is 0 ticks per quarter note";
        return false;
    }
    while (c.p < c.end) {
        int number = static_cast<int>(song.tracks.size());
        CURSOR chunk_start = c;
        if (!get_number(c, 4, id) || !get_number(c, 4, length)) {
            error = "the file ends inside the header of chunk " + std::to_string(number) + at(r, chunk_start);
            return false;
        }
        const std::uint8_t *body;
        if (!get_bytes(c, length, body)) {
            error = "chunk " + std::to_string(number) + " claims " + std::to_string(length) + " bytes, but " +
                    std::to_string(left(c)) + " are left in the file" + at(r, chunk_start);
            return false;
        }
        TRACK t{id == 0x4D54726B, "", {}};
        song.tracks.push_back(t);
        if (t.is_track && !read_track(r, CURSOR{body, body + length}, number)) {
            error = r.error;
            return false;
        }
    }
    return true;
}

bool load_song_file(const std::string &input, std::string &bytes, std::string &error)
{
    std::error_code ec;
    switch (files::read_whole(input, bytes, MAX_SONG)) {
    case files::READ:
        return true;
    case files::NOT_OPENED:
        error = "can't open " + input + (std::filesystem::exists(input, ec) ? "" : ": no such file");
        break;
    case files::NOT_READ:
        error = std::filesystem::is_directory(input, ec) ? input + " is a folder, not a MIDI file" : "can't read " + input;
        break;
    case files::TOO_LARGE:
        error = input + ": larger than " + std::to_string(MAX_SONG >> 20) +
                " MiB, the most picduet-arrange reads (picduet itself reads files below 256 KiB)";
        break;
    }
    bytes.clear();
    bytes.shrink_to_fit();
    return false;
}

}  // namespace arrange
