#include "entries/CommandText.h"

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
} // namespace

CommandText SplitCommandText(const CString& text) {
    CommandText whole{text, CString()};
    const std::string& s = text.str();
    if (s.size() < 3 || s[0] != '"')
        return whole;
    // The quote that closes the path: no character of a multibyte sequence is an ASCII byte
    // in UTF-8, so a byte search finds only real quotes.
    const std::size_t close = s.find('"', 1);
    if (close == std::string::npos || close == 1)
        return whole;
    std::size_t rest = close + 1;
    if (rest < s.size() && !IsBlank(s[rest]))
        return whole; // "a"b is no path followed by parameters
    while (rest < s.size() && IsBlank(s[rest]))
        ++rest;
    return CommandText{CString(s.substr(1, close - 1)), CString(s.substr(rest))};
}
