// The profile kept in a text file, for a copy of the program that leaves nothing behind on the
// machine: one value a line, "Name=value", in UTF-8 that a person can read and edit.
//
// - The program keeps all of its values in the profile's one section, "", so the file has no
//   "[section]" lines: one, and every line after it, counts as not read. Names compare
//   without regard to ASCII case, as in the registry.
// - A value is everything after the first '=' up to the end of its line, blanks included; a
//   number is written in decimal. A value that holds a control character (a line break, a
//   tab) would not survive as it stands: it is written under its name followed by '*', its
//   bytes below 0x20, 0x7F and '%' as %XX.
// - Blank lines and lines that begin with ';' or '#' are passed over; so is a byte-order mark.
// - Whatever cannot be read (a line without '=' or with a zero byte, one longer than
//   kMaxProfileLine, bytes that are no UTF-8, a broken %XX, a name given twice, of which the
//   later line wins, a section) is passed over or mended, and the text counts as not clean; the
//   rest is read as usual.
// - A file longer than kMaxProfileFile (4 MB) is not read at all: no list of the program's
//   comes near it (49 entries whose every text is 9,000 Japanese characters long), and reading
//   one that large would hold up the start.
// - A save changes only the lines of the values it writes, each in its own place, and adds new
//   ones after the last line read, with the file's own line ends: every other line (comments,
//   blank lines, names of no use to the program, lines that cannot be read, a section and what
//   follows it) stays as it is, its line break too. Only a line rewritten that did not say its
//   value as it stands loses bytes: the caller keeps the old file before such a save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t kNoProfileLine = static_cast<std::size_t>(-1);

struct ProfileValue {
    std::string name, value;
    // The line the value was read from, in the text, without its line break; kNoProfileLine
    // for a value the text does not hold.
    std::size_t begin = kNoProfileLine, end = kNoProfileLine;
    // The line says the value as it stands: no byte of it was mended in reading, and the
    // program took it as it is (a number it could not read is not).
    bool exact = true;
    bool written = false; // set by whoever changes the value: UpdateProfileText saves it
};

class ProfileText {
  public:
    std::vector<ProfileValue> values; // in the order of the file; no name twice
    bool clean = true;                // every line read as it stands
    bool tooLarge = false;            // longer than kMaxProfileFile, and not read
    std::size_t appendAt = 0;         // where new values go: after the last line read
    bool lfOnly = false;              // the file's lines end in LF alone: new ones too

    // Where the name stands in `values`, or -1; in time independent of the values' count.
    int Find(std::string_view name) const;
    // A value under a name that `values` does not hold yet, empty, at their end.
    ProfileValue& Add(std::string_view name);

  private:
    struct NameSlot {
        std::uint32_t hash, value; // value: 1 + an index into `values`, 0 for a free slot
    };
    // Where the name's search ends: its own slot or a free one.
    std::size_t Slot(std::string_view name, std::uint32_t hash) const;
    std::unique_ptr<NameSlot[]> slots_; // open addressing
    std::size_t slotCount_ = 0;
};

// A line of a megabyte holds a text of 349,000 bytes at least, even escaped.
constexpr std::size_t kMaxProfileLine = 1u << 20;
constexpr std::size_t kMaxProfileFile = 4u << 20;

ProfileText ParseProfileText(const std::string& text);
// The file's text for the values, and nothing else. Values that are no UTF-8 are written
// with U+FFFD for each broken piece, as the registry would keep them.
std::string FormatProfileText(const std::vector<ProfileValue>& values);
// The value as its line in `original`, the text `v` was read from, gives it; false for a value
// without a line.
bool ReadProfileLine(const std::string& original, const ProfileValue& v, std::string* value);
// `original`, read as `read`, with the values marked `written` in `read` in place: one whose
// line reads otherwise gets the line rewritten in its place, one without a line is added where
// new values go; every other byte stays. `lost` is set when a line that was not exact is
// rewritten: its bytes are gone.
std::string UpdateProfileText(const std::string& original, const ProfileText& read, bool* lost);
// Whether the name can stand before '=' in a line: not empty, no '=', '[', ';', '#', '*' or
// control character in it, no blank at either end, not beginning with a byte-order mark.
bool IsProfileName(std::string_view name);

// A decimal number from -2147483648 to 4294967295, blanks around it allowed; the 32 bits of
// its two's complement in `value`.
bool ParseProfileNumber(const std::string& text, std::uint32_t* value);
// The number as a line of the file says it: decimal, '-' before a negative one.
std::string FormatProfileNumber(int value);
