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
// kMaxProfileLine, bytes that
//   are no UTF-8, a broken %XX, the part of a file beyond kMaxProfileFile) is left out or
//   mended, and the text counts as not clean; the rest is read as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ProfileValue {
    std::string name, value;
};

struct ProfileText {
    std::vector<ProfileValue> values; // in the order of the file; no name twice
    bool clean = true;
};

// A megabyte of text in each of an entry's values still fits a line.
constexpr std::size_t kMaxProfileLine = 4u << 20;
constexpr std::size_t kMaxProfileFile = 16u << 20;

ProfileText ParseProfileText(const std::string& text);
// The file's text for the values. Values that are no UTF-8 are written
// with U+FFFD for each broken piece, as the registry would keep them.
std::string FormatProfileText(const std::vector<ProfileValue>& values);
// Whether the name can stand before '=' in a line: not empty, no '=', '[', ';', '#', '*' or
// control character in it, no blank at either end, not beginning with a byte-order mark.
bool IsProfileName(const std::string& name);

// A decimal number from -2147483648 to 4294967295, blanks around it allowed; the 32 bits of
// its two's complement in `value`.
bool ParseProfileNumber(const std::string& text, std::uint32_t* value);

// Where the name stands in `values`, or -1.
int FindProfileValue(const std::vector<ProfileValue>& values, const std::string& name);
