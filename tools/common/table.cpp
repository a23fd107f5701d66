// The listing reader. Accepts what picduet writes (h'..' operands, CR LF or
// LF, comments, empty lines) and what PIC assemblers accept in hand-edited listings
// (0x.., plain decimal, b'..'), and checks the table against the format as it goes.
#include "table.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "table_format.h"
#include "text.h"

namespace table {

const char NOT_A_LISTING[] = "not a listing: it holds no dt table";

namespace {

std::string hex(int value)
{
    return text::format("%02X", value & 0xFF);
}

std::string at(int line, int column)
{
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

bool is_space(char c)
{
    return c == ' ' || c == '\t';
}

// Parses one operand; false when it is not a byte.
bool parse_operand(const std::string &s, int &value)
{
    auto digits = [&](const std::string &d, int base) {
        if (d.empty() || d.size() > 16)
            return false;
        long v = 0;
        for (char c : d) {
            int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                                                                       : 99;
            if (digit >= base)
                return false;
            v = v * base + digit;
            if (v > 255)
                return false;
        }
        value = static_cast<int>(v);
        return true;
    };
    std::size_t n = s.size();
    if (n >= 3 && (s[0] == 'h' || s[0] == 'H' || s[0] == 'b' || s[0] == 'B' || s[0] == 'd' || s[0] == 'D') &&
        s[1] == '\'' && s[n - 1] == '\'') {
        char kind = static_cast<char>(std::tolower(s[0]));
        return digits(s.substr(2, n - 3), kind == 'h' ? 16 : kind == 'b' ? 2 : 10);
    }
    if (n >= 3 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        return digits(s.substr(2), 16);
    return digits(s, 10);
}

// The channel a rest line names in picduet's comment ("; 2:-"), or 0.
int comment_rest_channel(const std::string &comment)
{
    std::size_t p = comment.find_first_not_of(" \t");
    if (p != std::string::npos && comment.size() >= p + 3 && (comment[p] == '1' || comment[p] == '2') &&
        comment.compare(p + 1, 2, ":-") == 0)
        return comment[p] - '0';
    return 0;
}

// Collects the operands of every dt line; other lines (comments, labels alone, directives)
// carry no table bytes.
bool collect(const std::string &text, std::vector<OPERAND> &out, std::vector<int> &rest_channels,
             std::string &error, int &last_line, int &last_column)
{
    int line_number = 0;
    std::size_t pos = 0;
    last_line = 1;
    last_column = 1;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        line_number++;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t comment = line.find(';');
        std::string code = line.substr(0, comment);

        // An optional label in the first column, then the directive.
        std::size_t i = 0;
        if (!code.empty() && !is_space(code[0])) {
            while (i < code.size() && !is_space(code[i]) && code[i] != ':')
                i++;
            if (i < code.size() && code[i] == ':')
                i++;
        }
        while (i < code.size() && is_space(code[i]))
            i++;
        std::size_t word = i;
        while (i < code.size() && !is_space(code[i]))
            i++;
        std::string directive = code.substr(word, i - word);
        for (char &c : directive)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (directive != "dt")
            continue;
        rest_channels.resize(line_number + 1, 0);
        if (comment != std::string::npos)
            rest_channels[line_number] = comment_rest_channel(line.substr(comment + 1));

        // Comma-separated operands.
        while (true) {
            while (i < code.size() && is_space(code[i]))
                i++;
            std::size_t start = i;
            while (i < code.size() && code[i] != ',')
                i++;
            std::size_t stop = i;
            while (stop > start && is_space(code[stop - 1]))
                stop--;
            std::string operand = code.substr(start, stop - start);
            int column = static_cast<int>(start) + 1;
            int value = 0;
            if (!parse_operand(operand, value)) {
                // Shown printable and cut: the operand may be anything a file holds.
                error = at(line_number, column) + "operand \"" + text::printable(operand, 20) + "\" is not a byte";
                return false;
            }
            out.push_back({value, line_number, column});
            last_line = line_number;
            last_column = static_cast<int>(stop) + 1;
            if (i >= code.size())
                break;
            i++;  // the comma
        }
    }
    return true;
}

}  // namespace

bool read_table(const std::string &text, TABLE &table, std::string &error)
{
    int last_line, last_column;
    std::vector<int> rest_channels;  // by line: the channel a rest comment names
    if (!collect(text, table.operands, rest_channels, error, last_line, last_column))
        return false;
    // A MIDI file, a WAV or any other text holds no dt line at all: say what it is not,
    // rather than where a table that never began would have ended.
    if (table.operands.empty()) {
        error = NOT_A_LISTING;
        return false;
    }
    const std::vector<OPERAND> &ops = table.operands;
    std::size_t i = 0;
    unsigned long time = 0;
    while (true) {
        if (i >= ops.size()) {
            error = at(last_line, last_column) + "the table ends without the end marker FF FF";
            return false;
        }
        // Delay: one byte, or two when bit 7 of the first is set; FF FF ends the table.
        const OPERAND &first = ops[i++];
        unsigned delay = static_cast<unsigned>(first.value);
        if (first.value & DELAY_MORE) {
            if (i >= ops.size()) {
                error = at(last_line, last_column) + "the table ends inside a two-byte delay";
                return false;
            }
            const OPERAND &second = ops[i++];
            if (first.value == END_MARK && second.value == END_MARK)
                break;
            if (second.value > DELAY_LOW) {
                error = at(second.line, second.column) + "the second byte of a delay is " +
                        hex(second.value) + ", above 7F";
                return false;
            }
            delay = decode_delay(static_cast<unsigned>(first.value), static_cast<unsigned>(second.value));
        }
        if (i >= ops.size()) {
            error = at(last_line, last_column) + "the table ends after a delay, without its event byte";
            return false;
        }
        const OPERAND &ev = ops[i++];
        time += delay;
        int code = ev.value;
        if (code == REST_CODE) {
            table.events.push_back({delay, time, rest_channels[ev.line], -1, ev.line, code});
        } else if (is_note_code(static_cast<unsigned>(code))) {
            unsigned c = static_cast<unsigned>(code);
            table.events.push_back({delay, time, static_cast<int>(code_channel(c)) + 1, code_note(c), ev.line, code});
        } else {
            error = at(ev.line, ev.column) + "note code " + hex(code) + " is never produced by the format";
            return false;
        }
    }
    if (i < ops.size()) {
        error = at(ops[i].line, ops[i].column) + "table bytes after the end marker FF FF";
        return false;
    }
    table.duration = time;
    return true;
}

std::string note_name(int note)
{
    return std::string(KEY_NAMES[note % KEYS]) + std::to_string(note / KEYS);
}

double note_frequency(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

}  // namespace table
