// UTF-8 <-> UTF-16, the one conversion between the program's texts and the system's.
//
// Both backends use it: the Win32 one at every API call, the simulated one where Windows keeps
// text as UTF-16 (registry strings, resources), so the two cannot disagree on what survives.
//
// - Every UTF-16 text comes back unchanged after a trip through UTF-8, even one that is not
//   well formed: Windows accepts file names with an unpaired surrogate, and such a unit is kept
//   as its own three-byte form (the generalised UTF-8 that tools call WTF-8).
// - A byte sequence that is not UTF-8 (a cut character, a stray continuation byte, an overlong
//   form, a paired surrogate spelled in two halves) becomes U+FFFD, one per maximal invalid
//   piece, as Windows' own converter does. Nothing is ever mapped to a similar-looking
//   character, so a text that cannot be converted never names some other, existing file.
#pragma once

#include <cstddef>
#include <string>

namespace qm {

inline constexpr char32_t kReplacementChar = 0xFFFD;

namespace utf_detail {

inline bool IsCont(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Decodes the character at s[i]; returns its code point (a surrogate for the three-byte form
// of one) and sets `len` to the bytes taken. An invalid piece gives kReplacementChar.
inline char32_t Decode(const unsigned char* s, std::size_t n, std::size_t i, std::size_t* len) {
    const unsigned char b = s[i];
    if (b < 0x80) {
        *len = 1;
        return b;
    }
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF; // the allowed range of the second byte
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        cp = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0; // no overlong forms
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        cp = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        if (b == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else {
        *len = 1;
        return kReplacementChar;
    }
    std::size_t k = 1;
    for (; k <= need; ++k) {
        if (i + k >= n)
            break;
        const unsigned char c = s[i + k];
        if (k == 1 ? (c < lo || c > hi) : !IsCont(c))
            break;
        cp = (cp << 6) | (c & 0x3F);
    }
    *len = k;
    return k == need + 1 ? cp : kReplacementChar;
}

} // namespace utf_detail

// UTF-8 bytes as UTF-16 code units of type Unit (wchar_t on Windows, char16_t elsewhere).
template <class Unit> std::basic_string<Unit> Utf8ToUtf16(const char* text, std::size_t size) {
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    std::basic_string<Unit> out;
    out.reserve(size);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    bool afterLoneLead = false; // the last unit was a lead surrogate given in its own form
    for (std::size_t i = 0; i < size;) {
        std::size_t len = 1;
        char32_t cp = utf_detail::Decode(s, size, i, &len);
        i += len;
        const bool lead = cp >= 0xD800 && cp <= 0xDBFF;
        const bool trail = cp >= 0xDC00 && cp <= 0xDFFF;
        if (trail && afterLoneLead) {
            // The halves of a pair are spelled as one four-byte character; two halves would
            // give a second spelling of the same text.
            cp = kReplacementChar;
        }
        afterLoneLead = lead;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<Unit>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<Unit>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<Unit>(cp));
        }
    }
    return out;
}

template <class Unit> std::string Utf16ToUtf8(const Unit* text, std::size_t size) {
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        char32_t cp = static_cast<char16_t>(text[i]);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < size) {
            const char32_t next = static_cast<char16_t>(text[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            }
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

inline std::u16string Utf8ToUtf16(const std::string& text) {
    return Utf8ToUtf16<char16_t>(text.data(), text.size());
}
inline std::string Utf16ToUtf8(const std::u16string& text) {
    return Utf16ToUtf8(text.data(), text.size());
}

} // namespace qm
