// Reading a show file: one statement a line, texts in double quotes, whole
// seconds, '#' comments.
#include "show/show_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "platform/dos.h"
#include "platform/kit.h"
#include "show/sequences.h"

// Frees what NewShowFile allocated with new; the two have to change together.
void ShowFileRelease::operator()(ShowFile *show) const { delete show; }

// The empty braces zero the whole record, so the counts start at 0, the texts are empty and each
// line number is 0 until a reader sets it.
ShowFilePtr NewShowFile() { return ShowFilePtr(new ShowFile{}); }

namespace {

// The order matters: read_statement compares parts with < to refuse going back, and the values
// index PART_NAMES and State::full.
enum class Part { opening, scenes, credits };

// Indexed by Part, so the names stand in the order of its values.
const char *const PART_NAMES[] = {"the opening", "the scenes", "the credits"};

// One line of the file being read, with where the reader stands in it.
struct Cursor {
    const char *text;    // the line, its end excluded
    size_t length;
    size_t at = 0;
    int line;
    // Counted in bytes from 1, so a two-byte character moves the column on by two.
    int column() const { return static_cast<int>(at) + 1; }
    bool done() const { return at >= length; }
    // A zero byte in the line also peeks as '\0', so the end of the line has to be told by done().
    char peek() const { return done() ? '\0' : text[at]; }
};

bool blank(char c) { return c == ' ' || c == '\t'; }

void skip_blanks(Cursor *c) {
    while (!c->done() && blank(c->peek()))
        ++c->at;
}

// A statement ends at the line's end or at a comment.
bool at_end(Cursor *c) {
    // The blanks stay skipped even when the statement goes on, so a report made next points at the
    // next word and not at the gap before it.
    skip_blanks(c);
    return c->done() || c->peek() == '#';
}

// Bytes as a message quotes them: controls and bytes above ASCII as \xHH,
// at most 40 of them.
std::string shown(const char *text, size_t length) {
    std::string out;
    const size_t limit = 40;
    for (size_t i = 0; i < length && i < limit; ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 32 || b >= 127) {
            // Room for the four characters of an escape such as \xC3 and the closing zero.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += static_cast<char>(b);
        }
    }
    if (length > limit)
        out += "...";
    return out;
}

// The word that starts at the cursor: up to a blank, a quote or a comment.
size_t word_length(const Cursor &c) {
    // The length is 0 when the cursor stands on a quote, a blank or a comment. Callers that quote
    // the word in a message then show one byte instead, so that the message is not empty.
    size_t end = c.at;
    while (end < c.length && !blank(c.text[end]) && c.text[end] != '"' && c.text[end] != '#')
        ++end;
    return end - c.at;
}

struct Reader {
    const ShowFonts &fonts;
    ShowFile *show;
    std::vector<ShowReport> *reports;
    bool errors = false;

    // The errors flag is only ever raised here, never lowered: one error anywhere makes
    // ReadShowText return false, while warnings leave the result alone.
    void report(bool error, int line, int column, const std::string &message) {
        reports->push_back(ShowReport{error, line, column, message});
        errors = errors || error;
    }
    void error(const Cursor &c, int column, const std::string &message) { report(true, c.line, column, message); }
};

// One UTF-8 character at text[0..]: its code and length; 0 when the bytes
// are not UTF-8 (a stray continuation, a short or overlong sequence, a
// surrogate, a code above U+10FFFF).
int utf8_length(const unsigned char *text, size_t left, unsigned *code) {
    // Reads text[0] before looking at left, so the caller must have at least one byte.
    const unsigned b = text[0];
    int length;
    unsigned value, least;
    if (b < 0x80) {
        *code = b;
        return 1;
    }
    // The lead byte gives the length, its own value bits, and the least code that needs so many
    // bytes. For C3 A9: length 2, value 3, then 3 << 6 | 0x29 = 0xE9, which is above 0x80 and so
    // accepted.
    if ((b & 0xE0) == 0xC0) {
        length = 2, value = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, value = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, value = b & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // Keeps the loop below from reading past the end of the line when a character is cut short
    // there.
    if (left < static_cast<size_t>(length))
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (text[i] & 0x3F);
    }
    // The pair C0 80 would decode to 0, under the least code 0x80 for two bytes, and is refused
    // here as overlong.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}


// Every character of a text must be one the font draws: the kit draws
// bytes, so nothing above ASCII, and of ASCII what the font has a glyph of.
bool drawable(unsigned code, const byte *font) {
    if (code < 32 || code > 126)
        return false;
    // Without a font there is no glyph to ask about, so the ASCII range alone decides.
    if (!font)
        return true;
    // The width is asked of the font registered last, so the caller must have called UseFont with
    // this font first. A width of 0 counts as no glyph.
    return x_get_char_width(static_cast<char>(code)) > 0;
}

// What a text is for: drawn in a font, or the name of a file.
enum class TextUse { drawn, name };

// A quoted text at the cursor into out (SHOW_TEXT_LIMIT + 1 bytes); a drawn
// text's characters checked against the font. False after an error.
bool read_text(Reader *r, Cursor *c, const char *what, TextUse use, const byte *font, char *out,
               int *quote_column) {
    // The blanks go first so that quote_column is the opening quote's own column, which later
    // warnings about the text point at.
    skip_blanks(c);
    *quote_column = c->column();
    if (c->done() || c->peek() == '#') {
        r->error(*c, c->column(), std::string("missing ") + what + ": a text in double quotes is wanted here");
        return false;
    }
    if (c->peek() != '"') {
        r->error(*c, c->column(),
                 std::string("missing quote: ") + what + " is written in double quotes, not \"" +
                     shown(c->text + c->at, word_length(*c)) + "\"");
        return false;
    }
    const size_t open = c->at++;
    size_t used = 0;
    bool fine = true;
    // Registered once before the loop, because drawable asks for glyph widths without naming the
    // font to the kit.
    if (use == TextUse::drawn && font)
        UseFont(font);
    for (;;) {
        if (c->done()) {
            r->error(*c, static_cast<int>(open) + 1, "unclosed quote: the text has no closing \" on its line");
            return false;
        }
        // Where the character starts as written: for an escaped one this is the backslash, so
        // reports about it point there.
        const size_t start = c->at;
        unsigned char b = static_cast<unsigned char>(c->peek());
        if (b == '"') {
            ++c->at;
            break;
        }
        if (b == '\\') {
            // A backslash that ends the line has no next byte; '\0' stands for it, fails the test
            // below, and is quoted in the message with length 0.
            const char next = c->at + 1 < c->length ? c->text[c->at + 1] : '\0';
            if (next != '"' && next != '\\') {
                r->error(*c, c->column(),
                         "unknown escape \"\\" + shown(&next, c->at + 1 < c->length ? 1 : 0) +
                             "\": only \\\" and \\\\ are known");
                return false;
            }
            // Steps past the backslash so that the code below decodes and copies only the escaped
            // character. As the closing quote was tested before this, \" becomes a plain quote in
            // the text and does not end it.
            ++c->at;
            b = static_cast<unsigned char>(next);
        }
        unsigned code = 0;
        const int length = utf8_length(reinterpret_cast<const unsigned char *>(c->text + c->at), c->length - c->at, &code);
        if (length == 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", b);
            r->error(*c, c->column(), std::string("a byte that is not UTF-8 (") + hex + ")");
            return false;
        }
        // Refusing controls also keeps a zero byte out of the name, which would otherwise end the
        // C string early.
        if (use == TextUse::name && code < 32) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", code);
            r->error(*c, static_cast<int>(start) + 1, std::string("a control character (") + name + ") in the file name");
            return false;
        }
        // Only the first character that cannot be drawn is reported for each text. Reading goes on
        // to the closing quote, so an unclosed quote or a bad escape later in the same text is
        // still found.
        if (use == TextUse::drawn && fine && !drawable(code, font)) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", code);
            // Appended piece by piece: g++ 12 warns wrongly of an overlap in the
            // temporaries that a chain of + builds here.
            std::string character;
            // A printable character is shown with its code, as "é" (U+00E9); a control such as a
            // tab is named by its code alone, U+0009, so it does not reach the terminal raw.
            if (code >= 32 && code != 127) {
                character += '"';
                character.append(c->text + c->at, static_cast<size_t>(length));
                character += "\" (";
                character += name;
                character += ')';
            } else {
                character = name;
            }
            r->error(*c, static_cast<int>(start) + 1, "the show's fonts cannot draw " + character);
            fine = false;
        }
        // Counts bytes after escapes are resolved. With 253 bytes used, a two-byte character fills
        // the text to 255 and the closing zero goes in out[255]; with 254 used it is refused
        // whole, never split.
        if (used + static_cast<size_t>(length) > SHOW_TEXT_LIMIT) {
            r->error(*c, static_cast<int>(open) + 1,
                     "text longer than " + std::to_string(SHOW_TEXT_LIMIT) + " bytes");
            return false;
        }
        std::memcpy(out + used, c->text + c->at, static_cast<size_t>(length));
        used += static_cast<size_t>(length);
        c->at += static_cast<size_t>(length);
    }
    out[used] = '\0';
    // False when a character could not be drawn, though the text was read to its end; the callers
    // then drop the statement.
    return fine;
}

bool read_seconds(Reader *r, Cursor *c, std::int32_t *seconds) {
    skip_blanks(c);
    if (c->done() || c->peek() == '#') {
        r->error(*c, c->column(), "missing number: the seconds are wanted here");
        return false;
    }
    const size_t length = word_length(*c);
    long value = 0;
    // At most four digits, so value stays at 9999 or less and cannot overflow. 3601 passes here
    // and is refused by the limit below; a sign or a decimal point fails the digit test.
    bool good = length > 0 && length <= 4;
    for (size_t i = 0; good && i < length; ++i) {
        const char d = c->text[c->at + i];
        good = d >= '0' && d <= '9';
        value = value * 10 + (d - '0');
    }
    if (!good || value > SHOW_SECONDS_LIMIT) {
        r->error(*c, c->column(),
                 "bad number \"" + shown(c->text + c->at, length > 0 ? length : 1) +
                     "\": the seconds are a whole number from 0 to " + std::to_string(SHOW_SECONDS_LIMIT));
        return false;
    }
    c->at += length;
    *seconds = static_cast<std::int32_t>(value);
    return true;
}

bool read_end(Reader *r, Cursor *c) {
    if (at_end(c))
        return true;
    // A stray quote, as in: pause 5 "x", has a word length of 0, so one byte is shown. There is at
    // least one, since at_end has just said the line goes on.
    size_t length = word_length(*c);
    if (length == 0)
        length = 1;
    r->error(*c, c->column(), "unexpected \"" + shown(c->text + c->at, length) + "\" after the statement");
    return false;
}

// Measures a text drawn in the font: a warning when the screen cuts it.
void check_width(Reader *r, int line, int column, const char *text, const byte *font) {
    if (!font || !*text)
        return;
    // TextWidth measures in the registered font, which may be another one by now. A text exactly
    // as wide as the screen draws no warning.
    UseFont(font);
    const int sum = TextWidth(text);
    if (sum > SCREEN_WIDTH)
        r->report(false, line, column,
                  "the text is " + std::to_string(sum) + " pixels wide: the screen's " +
                      std::to_string(SCREEN_WIDTH) + " cut it");
}

void check_hold(Reader *r, int line, int column, std::int32_t seconds) {
    if (seconds == 0)
        r->report(false, line, column, "a hold of 0 seconds: nothing stays on screen");
}

// What lasts from one line to the next. A title waits here while title_line is not 0; the text
// itself may be empty, as title "" is a statement too.
struct State {
    Part part = Part::opening;
    bool full[3] = {false, false, false};   // reported once that a part is full
    char title[SHOW_TEXT_LIMIT + 1] = "";   // waiting for its scene
    int title_line = 0, title_column = 0;
};

// Called when something other than a scene follows a waiting title, and once more at the end of
// the file. It clears the title, so each is reported at most once.
void title_without_scene(Reader *r, State *s) {
    if (s->title_line)
        r->report(true, s->title_line, s->title_column,
                  "title \"" + shown(s->title, std::strlen(s->title)) + "\" has no scene after it");
    s->title_line = 0;
    s->title[0] = '\0';
}

// Whether another entry fits the part; reports once when it does not.
bool room(Reader *r, State *s, const Cursor &c, int statement_column, Part part) {
    const int count = part == Part::opening ? r->show->num_opening
                      : part == Part::scenes ? r->show->num_scenes
                                             : r->show->num_credits;
    const int limit = part == Part::opening  ? SHOW_OPENING_LIMIT
                      : part == Part::scenes ? SHOW_SCENES_LIMIT
                                             : SHOW_CREDITS_LIMIT;
    if (count < limit)
        return true;
    if (!s->full[static_cast<int>(part)]) {
        const char *what = part == Part::opening ? "opening lines" : part == Part::scenes ? "scenes" : "credits";
        r->error(c, statement_column, "more than " + std::to_string(limit) + " " + what);
        s->full[static_cast<int>(part)] = true;
    }
    return false;
}

// The readers of the statements, each after its word: column is the
// statement's.
void read_opening_line(Reader *r, State *s, Cursor *c, int column, bool with_text) {
    // Zeroed, so a pause keeps an empty text, which is how the show record marks one.
    ShowLine entry{};
    int quote = column;
    if (with_text && !read_text(r, c, "the line", TextUse::drawn, r->fonts.bold, entry.text, &quote))
        return;
    // Taken after the blanks and before read_seconds moves on, so that a warning points at the
    // number: in line "Hi" 5 the quote is at column 6 and the number at 11.
    const int seconds_column = (skip_blanks(c), c->column());
    // Each step runs only when the one before it succeeded, so a line gives its first error and is
    // then left.
    if (!read_seconds(r, c, &entry.seconds) || !read_end(r, c) || !room(r, s, *c, column, Part::opening))
        return;
    entry.line = c->line;
    check_width(r, c->line, quote, entry.text, r->fonts.bold);
    check_hold(r, c->line, seconds_column, entry.seconds);
    r->show->opening[r->show->num_opening++] = entry;
}

void read_line(Reader *r, State *s, Cursor *c, int column) { read_opening_line(r, s, c, column, true); }

void read_pause(Reader *r, State *s, Cursor *c, int column) { read_opening_line(r, s, c, column, false); }

void read_title(Reader *r, State *s, Cursor *c, int column) {
    char title[SHOW_TEXT_LIMIT + 1];
    int quote = column;
    if (!read_text(r, c, "the title", TextUse::drawn, r->fonts.bold, title, &quote) || !read_end(r, c))
        return;
    check_width(r, c->line, quote, title, r->fonts.bold);
    // Nothing is overwritten here: read_statement has already reported and cleared a title that
    // was still waiting.
    std::memcpy(s->title, title, sizeof title);
    s->title_line = c->line;
    s->title_column = column;
}

void read_scene(Reader *r, State *s, Cursor *c, int column) {
    ShowFile *show = r->show;
    ShowScene entry{};
    int quote = column;
    // The title is taken before anything can fail. A scene with a mistake still uses it up, and
    // the title is not reported a second time as having no scene.
    std::memcpy(entry.title, s->title, sizeof entry.title);
    s->title_line = 0;
    s->title[0] = '\0';
    if (!read_text(r, c, "the scene file", TextUse::name, nullptr, entry.file, &quote))
        return;
    if (!entry.file[0]) {
        r->error(*c, quote, "an empty scene file name");
        return;
    }
    const int seconds_column = (skip_blanks(c), c->column());
    if (!read_seconds(r, c, &entry.seconds) || !read_end(r, c) || !room(r, s, *c, column, Part::scenes))
        return;
    entry.line = c->line;
    entry.file_column = quote;
    check_hold(r, c->line, seconds_column, entry.seconds);
    // The names are compared as written, so two spellings of one path do not match. It is only a
    // warning: the scene is added all the same, and the search stops at the first match.
    for (int i = 0; i < show->num_scenes; ++i) {
        if (std::strcmp(show->scenes[i].file, entry.file) == 0) {
            r->report(false, c->line, quote,
                      "scene \"" + shown(entry.file, std::strlen(entry.file)) + "\" named twice (first on line " +
                          std::to_string(show->scenes[i].line) + ")");
            break;
        }
    }
    show->scenes[show->num_scenes++] = entry;
}

void read_music(Reader *r, State *, Cursor *c, int column) {
    ShowFile *show = r->show;
    char file[SHOW_TEXT_LIMIT + 1];
    int quote = column;
    if (!read_text(r, c, "the music file", TextUse::name, nullptr, file, &quote) || !read_end(r, c))
        return;
    // An empty name has to be refused, because an empty music field is what tells the check below
    // that no music statement has been read.
    if (!file[0]) {
        r->error(*c, quote, "an empty music file name");
        return;
    }
    if (show->music[0]) {
        r->error(*c, column, "a second music statement: the show has one soundtrack (the first on line " +
                                 std::to_string(show->music_line) + ")");
        return;
    }
    std::memcpy(show->music, file, sizeof file);
    show->music_line = c->line;
    show->music_column = quote;
}

void read_credit(Reader *r, State *s, Cursor *c, int column) {
    ShowCredit entry{};
    int quote = column;
    // Credits are checked and measured in the serif font; opening lines and titles use bold.
    if (!read_text(r, c, "the credit", TextUse::drawn, r->fonts.serif, entry.text, &quote) || !read_end(r, c) ||
        !room(r, s, *c, column, Part::credits))
        return;
    entry.line = c->line;
    check_width(r, c->line, quote, entry.text, r->fonts.serif);
    r->show->credits[r->show->num_credits++] = entry;
}

// The statements, in the order of their parts: the word, its part, its
// reader, and whether it takes the title waiting for it.
// A statement of the whole show (the music) belongs to no part: it may
// stand anywhere, and leaves the part and a waiting title as they are.
struct Statement {
    const char *word;
    Part part;
    void (*read)(Reader *r, State *s, Cursor *c, int column);
    bool takes_title = false;
    bool whole_show = false;
};
constexpr Statement STATEMENTS[] = {
    {"line", Part::opening, read_line},   {"pause", Part::opening, read_pause},
    {"title", Part::scenes, read_title},  {"scene", Part::scenes, read_scene, true},
    {"credit", Part::credits, read_credit},
    {"music", Part::opening, read_music, false, true},
};
// Checked when the program is built. The music row is exempt: it carries Part::opening only to
// fill the field, and read_statement never looks at the part of a whole_show row.
static_assert([] {
    for (size_t i = 1; i < std::size(STATEMENTS); ++i)
        if (!STATEMENTS[i].whole_show && STATEMENTS[i].part < STATEMENTS[i - 1].part)
            return false;
    return true;
}(), "the statements are listed in the order of their parts, as a report lists them");

// "line, pause, title, scene or credit"
std::string statement_words() {
    // Joins with commas and puts "or" before the last row, so the table gives: line, pause, title,
    // scene, credit or music. A new row shows up in the message by itself.
    std::string words;
    for (const Statement &known : STATEMENTS)
        words += std::string(words.empty() ? "" : &known == std::end(STATEMENTS) - 1 ? " or " : ", ") + known.word;
    return words;
}

void read_statement(Reader *r, State *s, Cursor *c) {
    if (at_end(c))
        return;
    const int column = c->column();
    const size_t length = word_length(*c);
    const Statement *statement = nullptr;
    // The lengths are compared first, so memcmp stays inside the line and a longer or shorter
    // word, such as lines or scen, does not match.
    for (const Statement &known : STATEMENTS)
        if (std::strlen(known.word) == length && std::memcmp(known.word, c->text + c->at, length) == 0)
            statement = &known;
    if (!statement) {
        r->error(*c, column,
                 "unknown statement \"" + shown(c->text + c->at, length > 0 ? length : 1) + "\": " +
                     statement_words());
        return;
    }
    c->at += length;
    // Handled before the part checks, so music after the credits is accepted and a title before it
    // still waits for its scene.
    if (statement->whole_show) {
        statement->read(r, s, c, column);
        return;
    }
    const std::string word = statement->word;
    // Parts may be skipped but not gone back to. A title after a credit gives "title in the
    // credits: the scenes come before the credits", and the rest of that line is not read.
    if (statement->part < s->part) {
        r->error(*c, column,
                 word + " in " + PART_NAMES[static_cast<int>(s->part)] + ": " +
                     PART_NAMES[static_cast<int>(statement->part)] + " come" +
                     (statement->part == Part::opening ? "s" : "") + " before " +
                     PART_NAMES[static_cast<int>(s->part)]);
        return;
    }
    // Comes before the reader runs, so a second title in a row reports the first instead of
    // silently replacing it.
    if (!statement->takes_title && s->title_line)
        title_without_scene(r, s);
    // The part moves on even if the statement then fails to read: after a scene with a bad number,
    // an opening line is still out of place.
    s->part = statement->part;
    statement->read(r, s, c, column);
}

}  // namespace

bool ReadShowText(const std::string &bytes, const ShowFonts &fonts, ShowFile *show,
                  std::vector<ShowReport> *reports) {
    // Setting the counts to 0 empties the show; the old records stay in memory past the counts, so
    // readers must go by the counts.
    show->num_opening = show->num_scenes = show->num_credits = 0;
    show->music[0] = '\0';
    show->music_line = show->music_column = 0;
    Reader r{fonts, show, reports};
    if (bytes.size() > static_cast<size_t>(SHOW_FILE_LIMIT)) {
        r.report(true, 1, 1, "the show file is larger than " + std::to_string(SHOW_FILE_LIMIT) + " bytes");
        return false;
    }
    // A byte-order mark is skipped before the first line starts, so it is neither part of the
    // first word nor counted in its columns.
    size_t at = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    State state;
    for (int line = 1; at < bytes.size() || line == 1; ++line) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        size_t length = end - at;
        // Drops the carriage return of a CR LF line end, which would otherwise be read as part of
        // the last word.
        if (length > 0 && bytes[at + length - 1] == '\r')
            --length;
        Cursor c{bytes.data() + at, length, 0, line};
        // The column is that of the first byte too many. Such a line is not read at all, but the
        // lines after it are.
        if (length > static_cast<size_t>(SHOW_LINE_LIMIT))
            r.error(c, SHOW_LINE_LIMIT + 1, "line longer than " + std::to_string(SHOW_LINE_LIMIT) + " bytes");
        else
            read_statement(&r, &state, &c);
        at = end + 1;
        if (end == bytes.size())
            break;
    }
    // Must come before the two tests of errors below, as a title left at the end of the file is an
    // error.
    title_without_scene(&r, &state);
    // The music is not counted: a file with only a music statement gets this warning and still
    // reads as good.
    if (!r.errors && show->num_opening + show->num_scenes + show->num_credits == 0)
        r.report(false, 1, 1, "the show is empty: nothing plays");
    // After an error *show still holds the entries that did read, so the caller has to go by this
    // result and not by the counts.
    return !r.errors;
}

bool ReadShowBytes(const std::string &path, std::string *bytes, std::string *error) {
    bytes->clear();
    const int fd = dos_open_for_reading(path.c_str());
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        close(fd);
        *error = S_ISDIR(st.st_mode) ? "a directory, not a file" : "not a regular file";
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any byte came; it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = std::strerror(errno);
            // Closed only after the reason is taken from errno, which close may change.
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes->append(buffer, static_cast<size_t>(n));
        // Tested after a whole read is added, so the bytes may pass the limit by up to one buffer.
        // The call still returns true; ReadShowText refuses them by their size.
        if (bytes->size() > static_cast<size_t>(SHOW_FILE_LIMIT))
            break;   // enough to say it is too large
    }
    close(fd);
    return true;
}

bool ReadMusicBytes(const std::string &path, std::string *bytes, std::string *error) {
    bytes->clear();
    // Comes before any test, so a path that is missing or refused has been noted too.
    dos_note_read(path);
    // Looked at before opening: opening a named pipe would wait for its writer.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    // Gives null for a regular file and otherwise the reason to refuse it; used on the path before
    // opening and again on the open file.
    const auto kind = [](mode_t mode) -> const char * {
        return S_ISREG(mode)    ? nullptr
               : S_ISDIR(mode)  ? "a directory, not a file"
               : S_ISFIFO(mode) ? "a named pipe, not a file"
               : S_ISCHR(mode) || S_ISBLK(mode) ? "a device, not a file"
                                                : "not a regular file";
    };
    if (const char *not_a_file = kind(st.st_mode)) {
        *error = not_a_file;
        return false;
    }
    // Without waiting still, should it have become a pipe since.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    // Asks the open descriptor, since the path may lead to another file than the one looked at
    // above. The size used from here on is this file's.
    const char *problem = fstat(fd, &st) != 0 ? "cannot be looked at" : kind(st.st_mode);
    // The size is looked at only when fstat succeeded and the file is regular. Exactly 16 MiB is
    // still accepted.
    if (!problem && st.st_size > MUSIC_FILE_LIMIT) {
        close(fd);
        *error = "larger than " + std::to_string(MUSIC_FILE_LIMIT >> 20) + " MiB";
        return false;
    }
    if (problem) {
        close(fd);
        *error = problem;
        return false;
    }
    // The size is fixed here: bytes added to the file later are not read. An empty file skips the
    // loop and succeeds with no bytes.
    bytes->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        // An end of file before the expected size means the file was cut while being read, and
        // counts as a failure. The buffer is then only partly filled, so callers must not use it.
        if (n <= 0) {
            *error = n < 0 ? std::strerror(errno) : "shorter than it said";
            close(fd);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    close(fd);
    return true;
}

namespace {
// Null until SetMusicTest is called, so whoever gets it has to test it before calling.
MusicTest music_test = nullptr;
}  // namespace

void SetMusicTest(MusicTest test) { music_test = test; }
MusicTest GetMusicTest() { return music_test; }

// Searches from the end, so the first title met is the last in the show. The 0 for no title is
// also the answer for a show without scenes, where it is not a valid index.
int LastTitledScene(const ShowFile &show) {
    for (int i = show.num_scenes - 1; i >= 0; --i)
        if (show.scenes[i].title[0])
            return i;
    return 0;
}

// The music is left out of the comparison as well.
bool SameEntries(const ShowFile &a, const ShowFile &b) {
    return a.num_opening == b.num_opening && a.num_scenes == b.num_scenes && a.num_credits == b.num_credits;
}

const ShowFile &BuiltInShow() {
    // The lambda runs at the first call only, and C++ makes other threads wait for it. The record
    // then lives until the program ends, so the returned reference stays valid.
    static const ShowFilePtr show = [] {
        ShowFilePtr made = NewShowFile();
        // Cuts a text at SHOW_TEXT_LIMIT bytes and always closes it. The "%s" keeps a percent sign
        // in a text from being taken as a format.
        auto copy = [](char *to, const char *from) { std::snprintf(to, SHOW_TEXT_LIMIT + 1, "%s", from); };
        // The tables end at a null text, title or pointer, not at an empty string. Nothing here
        // checks the counts, so the tables must stay within the SHOW_ limits.
        for (const OpeningLine *l = opening_text; l->text; ++l) {
            ShowLine &to = made->opening[made->num_opening++];
            copy(to.text, l->text);
            to.seconds = l->seconds;
        }
        for (const SceneEntry *e = obj_defs; e->title; ++e) {
            ShowScene &to = made->scenes[made->num_scenes++];
            copy(to.title, e->title);
            copy(to.file, e->file);
            to.seconds = e->seconds;
        }
        for (const char *const *t = closing_text; *t; ++t)
            copy(made->credits[made->num_credits++].text, *t);
        copy(made->music, BUILT_IN_MUSIC);
        return made;
    }();
    return *show;
}
