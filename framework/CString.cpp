#include "framework/CString.h"

#include <cstring>

int CString::Find(char ch) const {
    const size_t at = m_text.find(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* sub) const {
    const size_t at = m_text.find(sub, 0, std::strlen(sub));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
    const size_t at = m_text.rfind(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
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

size_t Utf8PrefixLength(const std::string& text, size_t limit) {
    if (limit >= text.size())
        return text.size();
    // A character is at most four bytes: step back over at most three continuation bytes,
    // so a run of stray ones (no character at all) is cut where the limit says.
    size_t n = limit;
    for (int back = 0; back < 3 && n > 0; ++back) {
        if ((static_cast<unsigned char>(text[n]) & 0xC0) != 0x80)
            return n;
        --n;
    }
    return (static_cast<unsigned char>(text[n]) & 0xC0) != 0x80 ? n : limit;
}

int _mbscmp(const CString& a, const CString& b) {
    // Byte order of UTF-8 is code point order, and equality is all callers ask.
    const int c = a.str().compare(b.str());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
