// A byte string of code page 932, with the few operations the program uses.
//
// Lengths and positions are in bytes. Searches step character by character: a lead byte of a
// double-byte character takes its trail byte with it, so a 0x5C trail byte is never found as a
// backslash.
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
    friend CString operator+(const CString& a, const CString& b) {
        return CString(a.m_text + b.m_text);
    }
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_text != b.m_text; }

  private:
    std::string m_text;
};

// True when `b` is the first byte of a double-byte character of code page 932.
bool IsCp932LeadByte(unsigned char b);

// Multibyte comparison as the program's separator test uses it: 0 when equal.
int _mbscmp(const CString& a, const CString& b);
