/*
 * Turns the text of a profile file into a list of names and values and back, entirely in memory.
 * Reading runs from ParseProfileText, which cuts the text into lines, to ParseLine, which mends,
 * splits and unescapes one line and looks its name up before storing it; writing runs from
 * FormatProfileText to AppendValue. Damage does not stop the reading but clears the result's clean
 * flag, which CProfileSection uses to copy the old file before replacing it.
 */
#include "framework/ProfileFile.h"

#include "platform/Utf.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// The text with every piece that is no UTF-8 replaced by U+FFFD; `changed` when there was one.
std::string ValidUtf8(const std::string& text, bool* changed) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 1;
        const char32_t cp = qm::utf_detail::Decode(s, text.size(), i, &len);
        // A U+FFFD that the text really holds decodes to the same code point as a broken piece;
        // comparing its bytes keeps a genuine one from counting as damage.
        if (cp == qm::kReplacementChar && text.compare(i, len, "\xEF\xBF\xBD") != 0) {
            out += "\xEF\xBF\xBD";
            *changed = true;
        } else {
            out.append(text, i, len);
        }
        i += len;
    }
    return out;
}

bool NeedsEscape(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool Unescape(const std::string& text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: "%0" fails here, while "%09" gives 0 * 16 + 9, a
        // tab.
        const int hi = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int lo = hi >= 0 ? HexDigit(text[i + 2]) : -1;
        if (lo < 0 || (hi == 0 && lo == 0))
            return false; // a broken escape, or a zero that no text of the program holds
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return true;
}

// One line, without its line break, into `values`; false when it was not clean.
bool ParseLine(const std::string& raw, std::vector<ProfileValue>* values) {
    if (raw.find('\0') != std::string::npos)
        return false; // no text of the program holds a zero: a damaged line
    bool mended = false;
    const std::string line = ValidUtf8(raw, &mended);
    const std::string trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#')
        return !mended;
    // Only the first '=' separates, so "a=b=c" is the name "a" with the value "b=c". The value is
    // cut from the untrimmed line to keep its blanks.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    std::string name = Trimmed(line.substr(0, eq));
    std::string value = line.substr(eq + 1);
    if (!name.empty() && name.back() == '*') {
        name = Trimmed(name.substr(0, name.size() - 1));
        std::string decoded;
        if (!Unescape(value, &decoded))
            return false;
        // Checked a second time because escapes can spell bytes that are no UTF-8, such as %FF.
        value = ValidUtf8(decoded, &mended);
    }
    if (!IsProfileName(name))
        return false;
    const int at = FindProfileValue(*values, name);
    if (at >= 0) {
        // The later line wins, as a hand edit that adds one below expects; the other is lost.
        (*values)[static_cast<std::size_t>(at)].value = value;
        return false;
    }
    values->push_back({name, value});
    return !mended;
}

// Writes the name as it stands, so it must already satisfy IsProfileName. One control character
// puts the whole value in the escaped form, where '%' is escaped too: "50%" stays "=50%", but a
// tab followed by "50%" becomes "*=%0950%25".
void AppendValue(std::string& out, const ProfileValue& v) {
    bool mended = false;
    const std::string value = ValidUtf8(v.value, &mended);
    bool escape = false;
    for (char c : value)
        escape = escape || NeedsEscape(static_cast<unsigned char>(c));
    out += v.name;
    if (!escape) {
        out += '=';
        out += value;
    } else {
        out += "*=";
        static const char kHex[] = "0123456789ABCDEF";
        for (char c : value) {
            const auto b = static_cast<unsigned char>(c);
            if (NeedsEscape(b) || c == '%') {
                out += '%';
                out += kHex[b >> 4];
                out += kHex[b & 15];
            } else {
                out += c;
            }
        }
    }
    out += "\r\n";
}

} // namespace

bool IsProfileName(const std::string& name) {
    // One that begins like a byte-order mark would lose it as the file's first line.
    if (name.empty() || IsBlank(name.front()) || IsBlank(name.back()) ||
        name.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return false;
    for (char c : name) {
        // '=' would cut the name short, a '*' at its end would mark an escaped value, and a
        // leading '[', ';' or '#' would change what the line is. They are refused anywhere in the
        // name.
        if (c == '=' || c == '[' || c == ';' || c == '#' || c == '*' ||
            NeedsEscape(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

int FindProfileValue(const std::vector<ProfileValue>& values, const std::string& name) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (SameName(values[i].name, name))
            return static_cast<int>(i);
    }
    return -1;
}

ProfileText ParseProfileText(const std::string& whole) {
    ProfileText result;
    std::size_t size = whole.size();
    if (size > kMaxProfileFile) {
        // The tail beyond the limit is not read, nor the line that the limit cuts.
        result.clean = false;
        // Searches back from the last byte within the limit, so reading ends just after a whole
        // line; without a line break there, nothing is read.
        size = whole.rfind('\n', kMaxProfileFile - 1);
        size = size == std::string::npos ? 0 : size + 1;
    }
    std::size_t at = whole.compare(0, 3, "\xEF\xBB\xBF") == 0 && size >= 3 ? 3 : 0;
    while (at < size) {
        std::size_t end = whole.find('\n', at);
        if (end == std::string::npos || end > size)
            end = size;
        std::size_t len = end - at;
        if (len > 0 && whole[at + len - 1] == '\r')
            --len;
        // Only a '[' in the first column ends the reading. An indented one goes to ParseLine,
        // which refuses that line alone.
        if (len > 0 && whole[at] == '[') {
            result.clean = false; // a section of no use to the program: the rest is not read
            break;
        }
        if (len > kMaxProfileLine || !ParseLine(whole.substr(at, len), &result.values))
            result.clean = false;
        at = end + 1;
    }
    return result;
}

std::string FormatProfileText(const std::vector<ProfileValue>& values) {
    std::string out;
    for (const ProfileValue& v : values)
        AppendValue(out, v);
    return out;
}

bool ParseProfileNumber(const std::string& text, std::uint32_t* value) {
    const std::string t = Trimmed(text);
    std::size_t i = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (negative)
        ++i;
    if (i == t.size())
        return false;
    std::uint64_t n = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return false;
        // The limit is checked after each digit, so n is at most 0xFFFFFFFF before this step and
        // the 64-bit sum cannot wrap, however long the text.
        n = n * 10 + static_cast<unsigned>(t[i] - '0');
        if (n > 0xFFFFFFFFull)
            return false;
    }
    // The negation below keeps the low 32 bits: "-1" gives 0xFFFFFFFF, the same as "4294967295".
    // On failure `value` is left untouched.
    if (negative && n > 0x80000000ull)
        return false;
    *value = negative ? static_cast<std::uint32_t>(0 - n) : static_cast<std::uint32_t>(n);
    return true;
}
