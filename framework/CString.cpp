#include "framework/CString.h"

#include <cstring>

bool IsCp932LeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

namespace {
// Byte length of the character that starts at `i`: a lead byte takes the next byte with it
// when there is one.
size_t CharLength(const std::string& s, size_t i) {
    return (IsCp932LeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}
} // namespace

int CString::Find(char ch) const {
    for (size_t i = 0; i < m_text.size(); i += CharLength(m_text, i)) {
        if (m_text[i] == ch && CharLength(m_text, i) == 1)
            return static_cast<int>(i);
    }
    return -1;
}

int CString::Find(const char* sub) const {
    const size_t n = std::strlen(sub);
    for (size_t i = 0; i + n <= m_text.size(); i += CharLength(m_text, i)) {
        if (m_text.compare(i, n, sub) == 0)
            return static_cast<int>(i);
        if (i == m_text.size())
            break;
    }
    return -1;
}

int CString::ReverseFind(char ch) const {
    int found = -1;
    for (size_t i = 0; i < m_text.size(); i += CharLength(m_text, i)) {
        if (m_text[i] == ch && CharLength(m_text, i) == 1)
            found = static_cast<int>(i);
    }
    return found;
}

CString CString::Left(int count) const {
    if (count <= 0)
        return CString();
    return CString(m_text.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
    if (count <= 0)
        return CString();
    const size_t n = static_cast<size_t>(count);
    return n >= m_text.size() ? *this : CString(m_text.substr(m_text.size() - n));
}

int _mbscmp(const CString& a, const CString& b) {
    // Byte order equals character order for code page 932, and equality is all callers ask.
    const int c = a.str().compare(b.str());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
