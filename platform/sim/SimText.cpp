#include "platform/sim/SimText.h"

#include "platform/sim/ResFile.h"

#include <stdexcept>

namespace qm::sim {

bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::string FoldCase(const std::string& text) {
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (IsLeadByte(c)) {
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    return FoldCase(a) == FoldCase(b);
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (c == '\\') {
            parts.emplace_back();
            continue;
        }
        parts.back().push_back(path[i]);
        if (IsLeadByte(c) && i + 1 < path.size()) {
            parts.back().push_back(path[++i]);
        }
    }
    return parts;
}

std::string Readable(const std::string& cp932) {
    std::u16string wide;
    try {
        wide = res::Cp932ToUtf16(cp932);
    } catch (const std::runtime_error&) {
        return cp932;
    }
    std::string out;
    for (char16_t c : wide) {
        // CP932 maps into the basic plane only, so there are no surrogate pairs to join.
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
    return out;
}

} // namespace qm::sim
