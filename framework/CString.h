// A byte string of UTF-8, with the few operations the program uses.
//
// Lengths and positions are in bytes. Searches look for ASCII characters and texts, which in
// UTF-8 are never a piece of another character: a backslash byte is always a backslash.
#pragma once

#include <string>

class CString {
  public:
    CString() = default;
    CString(const char* text) : m_text(text ? text : "") {}
    CString(std::string text) : m_text(std::move(text)) {}

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const char* GetString() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }

    // Byte position of the first / last occurrence, or -1.
    int Find(char ch) const;
    int Find(const char* sub) const;
    int ReverseFind(char ch) const;
    CString Left(int count) const;
    CString Right(int count) const;

    CString& operator=(const char* text) {
        m_text = text ? text : "";
        return *this;
    }
    CString& operator+=(const CString& other) {
        m_text += other.m_text;
        return *this;
    }
    CString& operator+=(char ch) {
        m_text += ch;
        return *this;
    }
    CString& operator+=(const char* text) {
        m_text += text ? text : "";
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b) {
        return CString(a.m_text + b.m_text);
    }
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_text != b.m_text; }

  private:
    std::string m_text;
};

// The longest prefix of `text` of at most `limit` bytes that does not end inside a UTF-8
// character, in bytes.
size_t Utf8PrefixLength(const std::string& text, size_t limit);

// Multibyte comparison: 0 when equal.
int _mbscmp(const CString& a, const CString& b);
