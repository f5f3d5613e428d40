// maketune SONG.tune OUT.xm: writes the soundtrack module from its text, and
// prints where each section landed.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tune.h"

// Returns 2 for a wrong argument count and 1 when reading, parsing or writing fails, so a calling
// script can tell them apart.
int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: maketune SONG.tune OUT.xm\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    tune::Song song;
    std::string error;
    // Parsing finishes before the output is opened, so a faulty song leaves an existing module
    // untouched.
    if (!tune::ReadSong(text, &song, &error)) {
        std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> bytes = tune::WriteXm(&song);
    std::FILE *out = std::fopen(argv[2], "wb");
    // Closing counts as part of the write: buffered bytes may reach the disk only then, and a full
    // disk would otherwise go unnoticed.
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    // Each section's first row, as retraces of the show: its entry's first
    // retrace falls inside.
    std::printf("%-13s %7s %4s %5s %5s %9s %17s\n", "section", "entry", "bpm", "row", "rows", "seconds",
                "first row spans");
    double end = 0;
    for (const tune::Section &s : song.sections) {
        const double row = tune::RowSeconds(s.bpm);
        // Fit starts a section at most one row before its entry, so the retrace printed second
        // should lie within this span.
        std::printf("%-13s %7ld %4d %5d %5d %9.3f %8.1f-%-8.1f\n", s.name.c_str(), s.retrace, s.bpm, s.first_row,
                    s.rows, s.seconds, s.seconds * tune::RETRACE_HZ, (s.seconds + row) * tune::RETRACE_HZ);
        // Overwritten each pass, leaving the last section's end as the song's length.
        end = s.seconds + s.rows * row;
    }
    // The end retrace is exclusive: an end of 5000 makes 4999 the last.
    std::printf("%zu bytes, %zu rows, %.3f s (%.1f retraces; the show's last is %ld)\n", bytes.size(),
                song.rows.size(), end, end * tune::RETRACE_HZ, song.end_retrace - 1);
    return 0;
}
