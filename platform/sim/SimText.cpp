#include "platform/sim/SimText.h"

#include "platform/Utf.h"

namespace qm::sim {

// Bytes of multi-byte UTF-8 sequences lie outside A to Z, so they pass unchanged.
std::string FoldCase(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    return FoldCase(a) == FoldCase(b);
}

namespace {

char32_t SmallLetter(char32_t c) {
    const bool even = c % 2 == 0;
    // In these ranges the small letter lies 0x20 above its capital. U+00D7 is the multiplication
    // sign and U+03A2 is unassigned, so both are left out.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F) ||
        (c >= 0xFF21 && c <= 0xFF3A)) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {
        return c + 0x50;
    }
    if (c == 0x178) {
        return 0xFF;
    }
    if (c == 0x3C2) {
        return 0x3C3; // the final sigma is the same letter
    }
    // Latin Extended-A pairs a capital with the small letter after it; the dotted and dotless
    // i (U+0130, U+0131) and the letters without a pair are left alone.
    if (((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) &&
        even) {
        return c + 1;
    }
    // Here the capitals have odd numbers: U+0139 becomes U+013A, while in the ranges above U+0100
    // becomes U+0101.
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && !even) {
        return c + 1;
    }
    return c;
}

// The inverse of SmallLetter: the final sigma, which has no capital of its own, to sigma's.
char32_t CapitalLetter(char32_t c) {
    const bool even = c % 2 == 0;
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
        (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) || (c >= 0x430 && c <= 0x44F) ||
        (c >= 0xFF41 && c <= 0xFF5A)) {
        return c - 0x20;
    }
    if (c >= 0x450 && c <= 0x45F) {
        return c - 0x50;
    }
    if (c == 0xFF) {
        return 0x178;
    }
    if (c == 0x3C2) {
        return 0x3A3;
    }
    if (((c >= 0x101 && c <= 0x12F) || (c >= 0x133 && c <= 0x137) || (c >= 0x14B && c <= 0x177)) &&
        !even) {
        return c - 1;
    }
    if (((c >= 0x13A && c <= 0x148) || (c >= 0x17A && c <= 0x17E)) && even) {
        return c - 1;
    }
    return c;
}

// Writes at most three bytes, so `c` must be below 0x10000; U+0451 becomes D1 91.
void Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

namespace {

std::string Recase(const std::string& text, char32_t (*letter)(char32_t)) {
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 0;
        const char32_t c = utf_detail::Decode(s, text.size(), i, &len);
        const char32_t other = c == kReplacementChar ? c : letter(c);
        if (other == c) {
            out.append(text, i, len);
        } else {
            Append(out, other); // every letter recased lies in the Basic Multilingual Plane
        }
        i += len;
    }
    return out;
}

} // namespace

std::string FoldFileName(const std::string& text) {
    return Recase(text, SmallLetter);
}

std::string UpperFileName(const std::string& text) {
    return Recase(text, CapitalLetter);
}

std::vector<std::string> SplitPath(const std::string& path) {
    // Starts with one part, so the result is never empty: "" gives one empty part, and a trailing
    // backslash adds an empty last one.
    std::vector<std::string> parts(1);
    for (char c : path) {
        if (c == '\\') {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

namespace {
// The length of the UTF-8 sequence at `i`, or 0 when none starts there.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    std::size_t n = b < 0x80                 ? 1
                    : b >= 0xC2 && b <= 0xDF ? 2
                    : b >= 0xE0 && b <= 0xEF ? 3
                    : b >= 0xF0 && b <= 0xF4 ? 4
                                             : 0;
    // Also refuses a sequence cut off by the end of the text, which keeps the loop below in
    // bounds.
    if (n == 0 || i + n > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return n;
}
} // namespace

std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = Utf8Length(text, i);
        if (n == 0) {
            // A stray byte becomes a piece of its own, so the loop moves on and the pieces joined
            // give the text back.
            n = 1;
        }
        chars.push_back(text.substr(i, n));
        i += n;
    }
    return chars;
}

} // namespace qm::sim

namespace qm::sim {

namespace {

// Half-width katakana U+FF66 to U+FF9D as their full-width letters (ｦ, ｧ to ｯ, ｰ, ｱ to ﾝ).
constexpr char16_t kFullKana[] = {
    u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ', u'ョ', u'ッ', u'ー', u'ア',
    u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ', u'サ', u'シ', u'ス',
    u'セ', u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ', u'ネ', u'ノ',
    u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ', u'ヤ', u'ユ',
    u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン'};

// A katakana letter with the voiced (゛) or semi-voiced (゜) mark after it as the one letter
// that has it, 0 where there is none.
char32_t Voiced(char32_t kana, bool semi) {
    const bool ka = kana >= u'カ' && kana <= u'ト' && (kana - u'カ') % 2 == 0 && kana != u'ッ';
    const bool tsu = kana == u'ツ' || kana == u'テ' || kana == u'ト';
    const bool ha = kana >= u'ハ' && kana <= u'ホ' && (kana - u'ハ') % 3 == 0;
    if (semi)
        return ha ? kana + 2 : 0;
    if (kana == u'ウ')
        return u'ヴ';
    if (ka && kana < u'ツ')
        return kana + 1;
    if (tsu)
        return kana + 1;
    return ha ? kana + 1 : 0;
}

} // namespace

std::string FoldForUser(const std::string& text) {
    std::u32string folded;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 0;
        char32_t c = utf_detail::Decode(s, text.size(), i, &len);
        i += len;
        if (c >= 0xFF01 && c <= 0xFF5E)
            c -= 0xFF01 - 0x21; // full-width Latin, digits and signs
        else if (c >= 0xFF66 && c <= 0xFF9D)
            c = kFullKana[c - 0xFF66];
        else if (c >= 0x3041 && c <= 0x3096)
            c += 0x60; // hiragana as katakana
        const bool voice = c == 0xFF9E || c == 0x3099 || c == 0x309B;
        const bool semi = c == 0xFF9F || c == 0x309A || c == 0x309C;
        if ((voice || semi) && !folded.empty() && Voiced(folded.back(), semi) != 0) {
            folded.back() = Voiced(folded.back(), semi); // the mark belongs to the letter
            continue;
        }
        folded.push_back(c == kReplacementChar ? c : SmallLetter(c));
    }
    std::string out;
    for (const char32_t c : folded) {
        if (c < 0x10000) {
            Append(out, c);
        } else {
            const char16_t pair[2] = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                      static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
            out += Utf16ToUtf8(pair, 2);
        }
    }
    return out;
}

} // namespace qm::sim
