// Writing the companions' output files so that no file is ever lost: a regular file (or a new
// name) is written under a unique temporary name beside it and renamed over it only when
// whole; a device or a pipe is written in place; an existing file of another kind is kept; and
// every output of a run lands, or none does.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace output {

// What a tool writes. An existing file is written over only when it is empty or of this kind.
struct KIND {
    const char *what;    // "a WAV file", for the message
    const char *option;  // the option that names the output, for the way out: "--wav"; nullptr
                         // where none does (the files picduet-player writes beside a song)
    bool (*holds)(const std::string &start);  // true when a file's first bytes are of the kind
};
extern const KIND MIDI_FILE, INTEL_HEX, WAV_FILE, SVG_FILE;

// One output of a run, from open to land or discard.
struct OUTPUT {
    std::string name;       // as the user gave it: every message names it
    std::string target;     // where it lands: the name with its symbolic links followed
    std::string temporary;  // the temporary file beside target; empty when written in place
    int fd = -1;            // open for writing while the output is open
    int entry = -1;         // the temporary file's entry in the cleanup list
    bool existed = false;   // target was a file before the run
};

// Who gave an output's name: the user, or the tool, which made it up from another name
// (song.asm gives song.hex).
enum NAMED { BY_USER, MADE_UP };

// Opens name for writing. A name the user gave is followed through its links, and one that
// leads to a device, a pipe or anything else that is not a regular file is opened in place. A
// name the tool made up is never followed through a link, nor written in place: a link or
// anything but a regular file there is refused, with the way to write it all the same (giving
// the name with the kind's option). Otherwise the file must be new, empty or of the kind, and
// a temporary file is created beside the target, exclusively and under a name that is no file
// yet and none of `avoid` (the run's inputs and other outputs). False with error set to one
// line naming name: a folder, a file of another kind, a folder that cannot be written.
bool open(OUTPUT &out, const std::string &name, const KIND &kind, const std::vector<std::string> &avoid,
          std::string &error, NAMED named = BY_USER);

// Writes size bytes; false with error set.
bool write(OUTPUT &out, const char *data, std::size_t size, std::string &error);

// Lands the outputs of a run: each temporary file is made durable, closed and renamed over
// its target, and each output in place closed. When one fails, the others are put back as
// they were (a file replaced is restored, a new one removed), every temporary file is gone,
// and false comes back with error set.
bool land(const std::vector<OUTPUT *> &outs, std::string &error);

// Gives an output up: its temporary file is closed and removed. An output in place keeps
// what was written into it.
void discard(OUTPUT &out);

// DIGITS (1 to 16) random hex digits, for names of a run's own that no other run takes.
std::string random_hex(int digits);

// The reason of a failed call (an errno value) in plain words: "the disk is full".
std::string reason(int err);

// open, write and land in one.
bool write_whole(const std::string &name, const std::string &bytes, const KIND &kind,
                 const std::vector<std::string> &avoid, std::string &error);

}  // namespace output
