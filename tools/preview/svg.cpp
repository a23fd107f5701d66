// picduet-preview: the table, or a window of it, as an SVG piano roll: time in seconds along
// the bottom, note names along the side, one colour per PIC channel and each channel in its
// own half of a note's row, so that both stay visible when they play the same note.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "preview.h"
#include "text.h"

namespace preview {

namespace {

const char *const COLOURS[2] = {"#1f6fb4", "#e8730c"};

std::string escape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F)
            out += c;
        else
            out += '?';
    }
    return out;
}

std::string num(double v)
{
    return text::format("%.2f", v);
}

struct BAR {
    int channel;  // 0 or 1
    int note;
    double start, end;  // seconds
};

// Room for the note names on the left: the time axis starts here; and for the title and the
// legend above the notes.
const double LEFT = 48, TOP = 40;

// The scale of the time axis: a whole tune fits about 1400 units, at 4 to 80 a second.
double seconds_scale(const WINDOW &window)
{
    const double duration = window.to - window.from;
    return duration > 0 ? std::clamp(1400.0 / duration, 4.0, 80.0) : 80.0;
}

}  // namespace

const double ROLL_TOP = TOP, ROLL_LEFT = LEFT;

double roll_x(const WINDOW &window, double seconds)
{
    return LEFT + (seconds - window.from) * seconds_scale(window);
}

bool write_svg(const TABLE &table, const WINDOW &window, const std::string &title, output::OUTPUT &out,
               std::string &error)
{
    // Each note lasts until the next event on its channel (or a rest for both), or the end.
    std::vector<BAR> bars;
    int playing[2] = {-1, -1};
    double since[2] = {0, 0};
    // Only what sounds inside the window is drawn, cut at its edges.
    auto stop = [&](int c, double t) {
        double start = std::max(since[c], window.from), end = std::min(t, window.to);
        if (playing[c] >= 0 && end > start)
            bars.push_back({c, playing[c], start, end});
        playing[c] = -1;
    };
    for (const EVENT &e : table.events) {
        double t = e.time * STEP_SECONDS;
        for (int c = 0; c < 2; c++) {
            if (e.channel == 0 || e.channel == c + 1) {
                stop(c, t);
                playing[c] = e.note;
                since[c] = t;
            }
        }
    }
    stop(0, table.duration * STEP_SECONDS);
    stop(1, table.duration * STEP_SECONDS);
    const double duration = window.to - window.from;

    int low = 60, high = 71;
    if (!bars.empty()) {
        low = high = bars[0].note;
        for (const BAR &b : bars) {
            low = std::min(low, b.note);
            high = std::max(high, b.note);
        }
    }
    low = std::max(0, low - 1);
    high = std::min(127, high + 1);

    const double left = LEFT, top = TOP, row = 14, bottom = 36, right = 16;
    const double px_per_s = seconds_scale(window);
    double plot_w = std::max(200.0, duration * px_per_s);
    double plot_h = (high - low + 1) * row;
    double width = left + plot_w + right, height = top + plot_h + bottom;
    auto y_of = [&](int note) { return top + (high - note) * row; };
    auto x_of = [&](double t) { return roll_x(window, t); };

    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(width) << "\" height=\"" << num(height)
        << "\" viewBox=\"0 0 " << num(width) << " " << num(height) << "\" font-family=\"sans-serif\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
        << "<text x=\"" << num(left) << "\" y=\"16\" font-size=\"13\" font-weight=\"bold\">" << escape(title)
        << "</text>\n";
    // Legend.
    for (int c = 0; c < 2; c++) {
        double x = left + 260 + c * 130;
        svg << "<rect x=\"" << num(x) << "\" y=\"7\" width=\"14\" height=\"10\" fill=\"" << COLOURS[c] << "\"/>"
            << "<text x=\"" << num(x + 19) << "\" y=\"16\" font-size=\"11\">PIC channel #" << c + 1 << "</text>\n";
    }
    // Note rows: black keys shaded, every row named.
    for (int n = low; n <= high; n++) {
        int k = n % 12;
        bool black = k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
        svg << "<rect x=\"" << num(left) << "\" y=\"" << num(y_of(n)) << "\" width=\"" << num(plot_w)
            << "\" height=\"" << num(row) << "\" fill=\"" << (black ? "#eceff3" : "#f9fafb") << "\"/>"
            << "<text x=\"" << num(left - 5) << "\" y=\"" << num(y_of(n) + row - 3)
            << "\" font-size=\"9\" text-anchor=\"end\"" << (k == 0 ? " font-weight=\"bold\"" : "") << ">"
            << note_name(n) << "</text>\n";
    }
    // Seconds along the bottom, with a grid line for each label.
    double every = 1;
    for (double e : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0})
        if (e * px_per_s >= 40) {
            every = e;
            break;
        }
    // + 0.0: a window from 0 would otherwise start its labels at -0.
    for (double t = std::ceil(window.from / every - 1e-9) * every + 0.0; t <= window.to + 1e-9; t += every) {
        double x = x_of(t);
        svg << "<line x1=\"" << num(x) << "\" y1=\"" << num(top) << "\" x2=\"" << num(x) << "\" y2=\""
            << num(top + plot_h + 4) << "\" stroke=\"#c8ccd2\" stroke-width=\"1\"/>"
            << "<text x=\"" << num(x) << "\" y=\"" << num(top + plot_h + 16)
            << "\" font-size=\"10\" text-anchor=\"middle\">" << t << "</text>\n";
    }
    svg << "<text x=\"" << num(left + plot_w / 2) << "\" y=\"" << num(height - 6)
        << "\" font-size=\"11\" text-anchor=\"middle\">seconds</text>\n";
    // Channel #1 in the upper half of the row, channel #2 in the lower half.
    const double half = row / 2;
    for (const BAR &b : bars)
        svg << "<rect x=\"" << num(x_of(b.start)) << "\" y=\"" << num(y_of(b.note) + 1 + b.channel * half)
            << "\" width=\"" << num(std::max(1.0, (b.end - b.start) * px_per_s - 1)) << "\" height=\""
            << num(half - 1.5) << "\" rx=\"1.5\" fill=\"" << COLOURS[b.channel] << "\" fill-opacity=\"0.9\"/>\n";
    svg << "<rect x=\"" << num(left) << "\" y=\"" << num(top) << "\" width=\"" << num(plot_w) << "\" height=\""
        << num(plot_h) << "\" fill=\"none\" stroke=\"#8a9099\"/>\n</svg>\n";

    const std::string text = svg.str();
    return output::write(out, text.data(), text.size(), error);
}

}  // namespace preview
