#include "framework/ProfileFile.h"

#include "platform/Utf.h"

#include <string_view>

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return std::string_view(s.data() + b, e - b);
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// FNV-1a over the name as SameName sees it, its bits mixed at the end: the slots are chosen by
// the low bits, which FNV-1a alone leaves alike for names that differ in a digit or two.
std::uint32_t NameHash(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ static_cast<unsigned char>(Lower(c))) * 16777619u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
}

// Whether the text is UTF-8 throughout. When it is not, `mended` gets it with every piece that
// is no UTF-8 replaced by U+FFFD, as the registry would keep it.
bool IsUtf8(std::string_view text, std::string* mended) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    bool whole = true;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 1;
        const bool broken =
            s[i] >= 0x80 &&
            qm::utf_detail::Decode(s, text.size(), i, &len) == qm::kReplacementChar &&
            text.compare(i, len, "\xEF\xBF\xBD") != 0;
        if (broken && whole) {
            whole = false;
            mended->assign(text.data(), i);
        }
        if (!whole) {
            if (broken)
                mended->append("\xEF\xBF\xBD");
            else
                mended->append(text.data() + i, len);
        }
        i += len;
    }
    return whole;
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

bool Unescape(std::string_view text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        const int hi = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int lo = hi >= 0 ? HexDigit(text[i + 2]) : -1;
        if (lo < 0 || (hi == 0 && lo == 0))
            return false; // a broken escape, or a zero that no text of the program holds
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return true;
}

// One line, without its line break: whether it gives a value, then in `name` (which may point
// into `scratch`) and `value`. `clean` is cleared when something in the line was mended or
// could not be read.
bool ReadLine(std::string_view raw, std::string& scratch, std::string_view* name,
              std::string* value, bool* clean) {
    if (raw.find('\0') != std::string_view::npos) {
        *clean = false; // no text of the program holds a zero: a damaged line
        return false;
    }
    std::string_view line = raw;
    bool mended = false;
    if (!IsUtf8(raw, &scratch)) {
        mended = true;
        line = scratch;
    }
    const std::string_view trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') {
        *clean = *clean && !mended;
        return false;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        *clean = false;
        return false;
    }
    std::string_view n = Trimmed(std::string_view(line.data(), eq));
    const std::string_view text(line.data() + eq + 1, line.size() - eq - 1);
    if (!n.empty() && n.back() == '*') {
        n = Trimmed(std::string_view(n.data(), n.size() - 1));
        std::string decoded;
        if (!Unescape(text, &decoded)) {
            *clean = false;
            return false;
        }
        if (IsUtf8(decoded, value))
            *value = std::move(decoded);
        else
            mended = true;
    } else {
        value->assign(text.data(), text.size());
    }
    if (!IsProfileName(n)) {
        *clean = false;
        return false;
    }
    *name = n;
    *clean = *clean && !mended;
    return true;
}

void AppendLine(std::string& out, const ProfileValue& v) {
    std::string mended;
    const std::string& value = IsUtf8(v.value, &mended) ? v.value : mended;
    bool escape = false;
    for (char c : value)
        escape = escape || NeedsEscape(static_cast<unsigned char>(c));
    out += v.name;
    if (!escape) {
        out += '=';
        out += value;
        return;
    }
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

} // namespace

bool IsProfileName(std::string_view name) {
    // One that begins like a byte-order mark would lose it as the file's first line.
    if (name.empty() || IsBlank(name.front()) || IsBlank(name.back()) ||
        name.compare(0, 3, kByteOrderMark) == 0)
        return false;
    for (char c : name) {
        if (c == '=' || c == '[' || c == ';' || c == '#' || c == '*' ||
            NeedsEscape(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

std::size_t ProfileText::Slot(std::string_view name, std::uint32_t hash) const {
    const std::size_t mask = slotCount_ - 1;
    std::size_t at = hash & mask;
    while (slots_[at].value != 0 &&
           (slots_[at].hash != hash || !SameName(values[slots_[at].value - 1].name, name)))
        at = (at + 1) & mask;
    return at;
}

int ProfileText::Find(std::string_view name) const {
    return slotCount_ == 0 ? -1 : static_cast<int>(slots_[Slot(name, NameHash(name))].value) - 1;
}

ProfileValue& ProfileText::Add(std::string_view name) {
    // At most half the slots taken: a search ends at a free one soon.
    if (2 * (values.size() + 1) > slotCount_) {
        const std::size_t count = slotCount_ == 0 ? 64 : 2 * slotCount_;
        std::unique_ptr<NameSlot[]> slots(new NameSlot[count]());
        for (std::size_t i = 0; i < slotCount_; ++i) {
            if (slots_[i].value == 0)
                continue;
            std::size_t at = slots_[i].hash & (count - 1);
            while (slots[at].value != 0)
                at = (at + 1) & (count - 1);
            slots[at] = slots_[i];
        }
        slots_ = std::move(slots);
        slotCount_ = count;
    }
    const std::uint32_t hash = NameHash(name);
    slots_[Slot(name, hash)] = {hash, static_cast<std::uint32_t>(values.size() + 1)};
    values.emplace_back().name.assign(name.data(), name.size());
    return values.back();
}

ProfileText ParseProfileText(const std::string& whole) {
    ProfileText result;
    if (whole.size() > kMaxProfileFile) {
        result.tooLarge = true; // no list of the program's: the whole is of no use to it
        result.clean = false;
        return result;
    }
    const std::string_view text = whole;
    const std::size_t size = text.size();
    const std::size_t firstBreak = text.find('\n');
    result.lfOnly =
        firstBreak != std::string_view::npos && (firstBreak == 0 || text[firstBreak - 1] != '\r');
    result.appendAt = size;
    std::size_t at = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
    std::string scratch, value;
    while (at < size) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = size;
        std::size_t len = end - at;
        if (len > 0 && text[at + len - 1] == '\r')
            --len;
        if (len > 0 && text[at] == '[') {
            // A section of no use to the program: the rest is not read, and new values go
            // before it, where they are read.
            result.clean = false;
            result.appendAt = at;
            break;
        }
        std::string_view name;
        bool clean = len <= kMaxProfileLine;
        if (clean &&
            ReadLine(std::string_view(whole.data() + at, len), scratch, &name, &value, &clean)) {
            const int found = result.Find(name);
            // The later line wins, as a hand edit that adds one below expects; the other stays
            // in the text but is not read.
            ProfileValue& v =
                found >= 0 ? result.values[static_cast<std::size_t>(found)] : result.Add(name);
            if (found >= 0)
                v.name.assign(name.data(), name.size()); // the line's own spelling, for a rewrite
            v.value = std::move(value);
            v.begin = at;
            v.end = at + len;
            v.exact = clean;
            clean = clean && found < 0;
        }
        result.clean = result.clean && clean;
        at = end + 1;
    }
    return result;
}

std::string FormatProfileText(const std::vector<ProfileValue>& values) {
    std::string out;
    for (const ProfileValue& v : values) {
        AppendLine(out, v);
        out += "\r\n";
    }
    return out;
}

bool ReadProfileLine(const std::string& original, const ProfileValue& v, std::string* value) {
    if (v.begin == kNoProfileLine)
        return false;
    std::string scratch;
    std::string_view name;
    bool clean = true;
    return ReadLine(std::string_view(original.data() + v.begin, v.end - v.begin), scratch, &name,
                    value, &clean);
}

std::string UpdateProfileText(const std::string& original, const ProfileText& read, bool* lost) {
    const std::vector<ProfileValue>& values = read.values;
    std::vector<std::size_t> rewritten;
    bool adds = false;
    std::string was;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const ProfileValue& v = values[i];
        if (!v.written)
            continue;
        adds = adds || v.begin == kNoProfileLine;
        // A value written as it was read keeps its line as the user wrote it.
        if (v.begin == kNoProfileLine || (ReadProfileLine(original, v, &was) && was == v.value))
            continue;
        *lost = *lost || !v.exact;
        // In the order of the lines: a name given twice has its later line rewritten, which
        // need not be in the values' order. Few are out of place, if any.
        std::size_t at = rewritten.size();
        rewritten.push_back(i);
        for (; at > 0 && values[rewritten[at - 1]].begin > v.begin; --at)
            rewritten[at] = rewritten[at - 1];
        rewritten[at] = i;
    }

    const char* lineBreak = read.lfOnly ? "\n" : "\r\n";
    std::string out;
    out.reserve(original.size() + 256);
    std::size_t at = 0;
    for (std::size_t i : rewritten) {
        out.append(original, at, values[i].begin - at);
        AppendLine(out, values[i]);
        at = values[i].end; // its own line break follows
    }
    out.append(original, at, read.appendAt - at);
    if (adds) {
        // The last line read may lack its line break: it gets one, or the part it lacks.
        const std::size_t start = original.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
        if (read.appendAt > start) {
            const char last = original[read.appendAt - 1];
            if (last == '\r')
                out += '\n';
            else if (last != '\n')
                out += lineBreak;
        }
        for (const ProfileValue& v : values) {
            if (v.written && v.begin == kNoProfileLine) {
                AppendLine(out, v);
                out += lineBreak;
            }
        }
    }
    out.append(original, read.appendAt, std::string::npos);
    return out;
}

bool ParseProfileNumber(const std::string& text, std::uint32_t* value) {
    const std::string_view t = Trimmed(text);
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
        n = n * 10 + static_cast<unsigned>(t[i] - '0');
        if (n > 0xFFFFFFFFull)
            return false;
    }
    if (negative && n > 0x80000000ull)
        return false;
    *value = negative ? static_cast<std::uint32_t>(0 - n) : static_cast<std::uint32_t>(n);
    return true;
}

std::string FormatProfileNumber(int value) {
    // Written out rather than with std::to_string, which brings a table of digit pairs and a
    // general converter into the program for this one use.
    char digits[11];
    char* first = digits + sizeof digits;
    std::uint32_t n = static_cast<std::uint32_t>(value);
    if (value < 0)
        n = 0 - n;
    do {
        *--first = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    if (value < 0)
        *--first = '-';
    return std::string(first, digits + sizeof digits);
}
