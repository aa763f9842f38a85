// The item menu's first-letter search: a character typed in the menu that is no item's access
// key selects the next entry whose name begins with it, as Explorer's menus do.
#include "tray/View.h"

#include "platform/Utf.h"

#include <string>

namespace {

constexpr UINT MF_POPUP_ = 0x0010;
constexpr LRESULT MNC_IGNORE_ = 0;
constexpr UINT MNC_EXECUTE_ = 2;
constexpr UINT MNC_SELECT_ = 3;

LRESULT MenuCharAnswer(int item, UINT what) {
    return static_cast<LRESULT>(static_cast<unsigned>(item) & 0xFFFFu) | static_cast<LRESULT>(what)
                                                                             << 16;
}

// Marks that the user sees as part of the character before them: the combining diacritics,
// the kana's voiced and semi-voiced marks (combining and half-width), variation selectors and
// the skin tones of emoji.
constexpr char32_t kCombining[][2] = {
    {0x300, 0x36F},   {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF},   {0x3099, 0x309A},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFF9E, 0xFF9F}, {0x1F3FB, 0x1F3FF}, {0xE0100, 0xE01EF}};

// The first character the menu shows of a name, with the marks that go with it. The system
// takes a lone & for the mark of the access key after it and shows "&&" as one &; the name
// is passed to the menu as it is, so this is what the user reads first.
std::string FirstShownCharacter(const CString& name) {
    const auto* s = reinterpret_cast<const unsigned char*>(name.GetString());
    const std::size_t n = static_cast<std::size_t>(name.GetLength());
    const std::size_t from = n > 0 && s[0] == '&' ? 1 : 0; // "&&" shows the second &, "&x" x
    std::size_t end = from;
    while (end < n) {
        std::size_t len = 0;
        const char32_t c = qm::utf_detail::Decode(s, n, end, &len);
        bool mark = false;
        for (const auto& range : kCombining)
            mark = mark || (c >= range[0] && c <= range[1]);
        if (end > from && !mark)
            break;
        end += len;
    }
    return std::string(name.GetString() + from, end - from);
}

// A character as UTF-8.
std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
        return out;
    }
    const int extra = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    out += static_cast<char>((0xFF00u >> (extra + 1)) | (c >> (6 * extra)));
    for (int k = extra - 1; k >= 0; --k)
        out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
    return out;
}

} // namespace

BOOL CPinlatch20View::OnMenuChar(WPARAM w, LPARAM l, LRESULT* result) {
    if (static_cast<HMENU_>(l) != m_menuItems.m_hMenu || (HIWORD_(w) & MF_POPUP_) == 0)
        return FALSE;
    const char16_t unit = static_cast<char16_t>(LOWORD_(w));
    const int count = m_table.count < ENTRY_SLOT_COUNT ? m_table.count : ENTRY_SLOT_COUNT;
    const int current = AfxOs().HighlightedMenuItem(m_menuItems.m_hMenu);
    // A character outside the BMP comes as its two halves, one message each: the first waits
    // for the second, and the menu stays as it is meanwhile (the system beeps).
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        m_menuCharLead = unit;
        *result = MNC_IGNORE_;
        return TRUE;
    }
    char32_t typed = unit;
    if (m_menuCharLead != 0 && unit >= 0xDC00 && unit <= 0xDFFF)
        typed = 0x10000 + ((m_menuCharLead - 0xD800u) << 10) + (unit - 0xDC00u);
    m_menuCharLead = 0;
    const std::string character = Utf8(typed);
    // From the item after the highlighted one round to it; the first match is selected, and a
    // match that is the only one is started at once.
    int first = -1, matches = 0;
    for (int k = 1; k <= count; ++k) {
        const int i = (current + k) % count;
        if (IsSeparator(m_table.names[i]))
            continue;
        if (AfxOs().SameTextForUser(FirstShownCharacter(m_table.names[i]), character)) {
            if (first < 0)
                first = i;
            ++matches;
        }
    }
    *result = matches == 0 ? MNC_IGNORE_
                           : MenuCharAnswer(first, matches == 1 ? MNC_EXECUTE_ : MNC_SELECT_);
    return TRUE;
}
