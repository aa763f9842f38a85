#include "platform/sim/SimText.h"

namespace qm::sim {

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

std::vector<std::string> SplitPath(const std::string& path) {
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

} // namespace qm::sim
