/*
 * Decodes a compiled 32-bit .res file into dialogs, strings, menus, accelerator tables and icon
 * groups. FromFile hands the bytes to FromBytes, which splits them into entries and then decodes
 * the dialogs and string blocks at once, so a malformed one makes the whole load throw. Menus,
 * accelerators and icon groups stay raw bytes, found through Raw and decoded anew on each call, so
 * their errors surface only there. All decoding goes through Reader, whose bounds checks turn
 * truncated data into an exception, while a resource that is simply absent gives an empty result
 * or a null pointer.
 */
#include "platform/sim/ResFile.h"

#include "platform/Utf.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qm::res {

namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("resource file: " + what);
}

// A forward cursor over little-endian resource data. It borrows the bytes, so the vector behind
// them must outlive it and stay unchanged.
class Reader {
  public:
    Reader(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    size_t pos() const { return pos_; }
    bool atEnd() const { return pos_ >= size_; }
    void seek(size_t pos) {
        // The end itself is a valid position: skipping the last block lands there and makes atEnd
        // true.
        if (pos > size_) {
            Fail("offset beyond the end");
        }
        pos_ = pos;
    }
    void skip(size_t n) { seek(pos_ + n); }
    // Alignment is relative to the start of the block the reader covers; resources and
    // templates start on DWORD boundaries, so this is also the alignment in the file.
    void align4() { seek(std::min(size_, (pos_ + 3) & ~size_t{3})); }

    unsigned u8() {
        need(1);
        return data_[pos_++];
    }
    unsigned u16() {
        need(2);
        unsigned v = data_[pos_] | (data_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    unsigned u32() {
        // The low half is read in a statement of its own because the operands of | have no fixed
        // order of evaluation, and each u16 moves the cursor.
        unsigned lo = u16();
        return lo | (u16() << 16);
    }
    // Going through 16 bits restores the sign: 0xFFFF reads as -1, not 65535.
    int s16() { return static_cast<int16_t>(static_cast<uint16_t>(u16())); }

    // The terminator is consumed but not returned; text without one runs into the bounds check and
    // throws.
    std::u16string sz() {
        std::u16string s;
        for (unsigned c = u16(); c != 0; c = u16()) {
            s.push_back(static_cast<char16_t>(c));
        }
        return s;
    }
    std::u16string counted(size_t n) {
        std::u16string s;
        for (size_t i = 0; i < n; ++i) {
            s.push_back(static_cast<char16_t>(u16()));
        }
        return s;
    }

    // A name or ordinal: 0xFFFF followed by a number, else a zero-terminated string. A menu or
    // class field of a dialog uses a single 0 for "none", which reads here as an empty string.
    struct NameOrOrdinal {
        bool isOrdinal = false;
        unsigned ordinal = 0;
        std::u16string name;
    };
    NameOrOrdinal nameOrOrdinal() {
        NameOrOrdinal r;
        // The next two bytes are peeked at directly, not through u16, so they need their own
        // check. They are consumed here only when they are the marker; otherwise they are the
        // string's first unit.
        need(2);
        if (data_[pos_] == 0xFF && data_[pos_ + 1] == 0xFF) {
            pos_ += 2;
            r.isOrdinal = true;
            r.ordinal = u16();
        } else {
            r.name = sz();
        }
        return r;
    }

  private:
    void need(size_t n) const {
        // Comparing the bytes left, rather than pos_ + n, cannot overflow; the first test keeps
        // the subtraction from wrapping.
        if (pos_ > size_ || size_ - pos_ < n) {
            Fail("truncated data");
        }
    }

    const unsigned char* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Gives both forms one text: ordinal 5 becomes "#5", and an absent field an empty string.
std::string FieldText(const Reader::NameOrOrdinal& f) {
    return f.isOrdinal ? "#" + std::to_string(f.ordinal) : Utf16ToUtf8(f.name);
}

// Class names compare without regard to case, and windres stores a predefined class written
// as a name ("Static") in upper case instead of as its atom; both forms read as the atom's name.
std::string ClassName(const Reader::NameOrOrdinal& f) {
    static const char* const kPredefined[] = {"Button",  "Edit",      "Static",
                                              "ListBox", "ScrollBar", "ComboBox"};
    if (f.isOrdinal) {
        // The six atoms are consecutive and the table follows their order: 0x82 gives index 2,
        // "Static".
        if (f.ordinal >= 0x80 && f.ordinal <= 0x85) {
            return kPredefined[f.ordinal - 0x80];
        }
        return FieldText(f);
    }
    std::string name = Utf16ToUtf8(f.name);
    for (const char* predefined : kPredefined) {
        // With both ends given, std::equal also requires equal lengths, so a longer name that
        // merely starts with "Edit" does not match.
        if (std::equal(name.begin(), name.end(), predefined, predefined + std::strlen(predefined),
                       [](char a, char b) {
                           return std::tolower(static_cast<unsigned char>(a)) ==
                                  std::tolower(static_cast<unsigned char>(b));
                       })) {
            return predefined;
        }
    }
    return name;
}

// The style bit that says font fields follow the caption. Without it they are absent, and reading
// them would shift everything after.
constexpr unsigned kDsSetFont = 0x40;

DialogTemplate ParseDialog(const std::vector<unsigned char>& bytes) {
    Reader r(bytes.data(), bytes.size());
    DialogTemplate d;
    // An extended template opens with the words 1 and 0xFFFF, where a classic one has its style.
    // The test consumes up to four bytes, hence the seek back to 0 in the other branch.
    if (bytes.size() >= 4 && r.u16() == 1 && r.u16() == 0xFFFF) {
        d.extended = true;
        r.u32(); // help id
        d.exStyle = r.u32();
        d.style = r.u32();
    } else {
        r.seek(0);
        d.style = r.u32();
        d.exStyle = r.u32();
    }
    unsigned count = r.u16();
    d.x = r.s16();
    d.y = r.s16();
    d.cx = r.s16();
    d.cy = r.s16();
    d.menu = FieldText(r.nameOrOrdinal());
    d.windowClass = FieldText(r.nameOrOrdinal());
    d.caption = Utf16ToUtf8(r.sz());
    if (d.style & kDsSetFont) {
        d.pointSize = static_cast<int>(r.u16());
        if (d.extended) {
            r.u16(); // weight
            r.u8();  // italic
            r.u8();  // character set
        }
        d.fontFace = Utf16ToUtf8(r.sz());
    }
    for (unsigned i = 0; i < count; ++i) {
        // Each control starts on a DWORD boundary, the first included, while the variable-length
        // texts before it may end off one.
        r.align4();
        DialogControl c;
        if (d.extended) {
            r.u32(); // help id
            c.exStyle = r.u32();
            c.style = r.u32();
        } else {
            c.style = r.u32();
            c.exStyle = r.u32();
        }
        c.x = r.s16();
        c.y = r.s16();
        c.cx = r.s16();
        c.cy = r.s16();
        // The extended form widens the id to 32 bits; reading the wrong width would misplace the
        // class name that follows.
        c.id = d.extended ? r.u32() : r.u16();
        c.className = ClassName(r.nameOrOrdinal());
        Reader::NameOrOrdinal title = r.nameOrOrdinal();
        if (title.isOrdinal) {
            c.textOrdinal = static_cast<int>(title.ordinal);
        } else {
            c.text = Utf16ToUtf8(title.name);
        }
        // The classic form counts its size word in the creation data; the extended form
        // gives the number of bytes that follow.
        unsigned extra = r.u16();
        // The max keeps a size of 0 from wrapping: classic sizes 0 and 2 skip nothing, 6 skips 4.
        r.skip(d.extended ? extra : std::max(extra, 2u) - 2);
        d.controls.push_back(std::move(c));
    }
    return d;
}

// Reads one level of a menu, up to and including the item flagged as its last. Submenus recurse on
// the same reader, because a popup's items directly follow its text and the parent level resumes
// where they end.
std::vector<MenuItemRes> ParseMenuLevel(Reader& r) {
    constexpr unsigned kPopup = 0x10, kEnd = 0x80;
    std::vector<MenuItemRes> items;
    for (;;) {
        MenuItemRes item;
        unsigned flags = r.u16();
        item.flags = flags & ~kEnd;
        // A popup has no id word in the data, so its id keeps the default.
        if (!(flags & kPopup)) {
            item.id = r.u16();
        }
        item.text = Utf16ToUtf8(r.sz());
        if (flags & kPopup) {
            item.children = ParseMenuLevel(r);
        }
        items.push_back(std::move(item));
        // Tested on the raw flags, since item.flags has lost this bit, and only after the children
        // are read: a popup can itself be the last item of its level.
        if (flags & kEnd) {
            return items;
        }
    }
}

} // namespace

// The first control with the id wins. The pointer leads into `controls` and lasts only while that
// vector is unchanged.
const DialogControl* DialogTemplate::Control(unsigned id) const {
    for (const DialogControl& c : controls) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

ResFile ResFile::FromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail("cannot open " + path);
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    return FromBytes(std::move(bytes));
}

ResFile ResFile::FromBytes(std::vector<unsigned char> bytes) {
    ResFile f;
    Reader r(bytes.data(), bytes.size());
    while (!r.atEnd()) {
        // headerSize counts from here, the two size words included.
        size_t start = r.pos();
        size_t dataSize = r.u32();
        size_t headerSize = r.u32();
        Reader::NameOrOrdinal type = r.nameOrOrdinal();
        Reader::NameOrOrdinal name = r.nameOrOrdinal();
        r.align4();
        r.u32(); // data version
        r.u16(); // memory flags
        unsigned language = r.u16();
        // Jumps over the header fields not read above, straight to the data.
        r.seek(start + headerSize);
        size_t dataStart = r.pos();
        r.skip(dataSize);
        // Entries are padded to DWORD boundaries. align4 stops at the end of the data, so a last
        // entry without padding still ends the loop.
        r.align4();
        // A 32-bit .res opens with an empty entry of type 0 that only marks the format.
        if (type.isOrdinal && type.ordinal == 0) {
            continue;
        }
        ResEntry e;
        // A named type or name leaves the number at 0 and fills the string instead; lookups by
        // number must therefore check that the strings are empty.
        e.type = type.isOrdinal ? type.ordinal : 0;
        e.typeString = type.name;
        e.name = name.isOrdinal ? name.ordinal : 0;
        e.nameString = name.name;
        e.language = language;
        e.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(dataStart),
                      bytes.begin() + static_cast<std::ptrdiff_t>(dataStart + dataSize));
        f.entries_.push_back(std::move(e));
    }
    // Entries with a named type or name are kept but not decoded. When a dialog id occurs twice,
    // in two languages for instance, the later one replaces the earlier.
    for (const ResEntry& e : f.entries_) {
        if (!e.typeString.empty() || !e.nameString.empty()) {
            continue;
        }
        if (e.type == kTypeDialog) {
            f.dialogs_[e.name] = ParseDialog(e.data);
        } else if (e.type == kTypeString && e.name != 0) {
            // Block n holds the strings 16 (n - 1) to 16 (n - 1) + 15, each counted.
            Reader s(e.data.data(), e.data.size());
            for (unsigned i = 0; i < 16; ++i) {
                // All 16 slots are present, an unused one as a count of 0, so each must be read to
                // reach the next. Slot 3 of block 7 is string 6 * 16 + 3 = 99. Empty slots are not
                // stored.
                std::u16string text = s.counted(s.u16());
                if (!text.empty()) {
                    f.strings_[(e.name - 1) * 16 + i] = std::move(text);
                }
            }
        }
    }
    return f;
}

const DialogTemplate* ResFile::Dialog(unsigned id) const {
    auto it = dialogs_.find(id);
    return it == dialogs_.end() ? nullptr : &it->second;
}

// An empty string in the file also gives nullopt, as it was never stored.
std::optional<std::string> ResFile::String(unsigned id) const {
    auto it = strings_.find(id);
    if (it == strings_.end()) {
        return std::nullopt;
    }
    return Utf16ToUtf8(it->second);
}

std::vector<unsigned> ResFile::StringIds() const {
    std::vector<unsigned> ids;
    for (const auto& entry : strings_) {
        ids.push_back(entry.first);
    }
    return ids;
}

std::vector<AccelEntry> ResFile::Accelerators(unsigned id) const {
    std::vector<AccelEntry> table;
    const std::vector<unsigned char>* raw = Raw(kTypeAccelerator, id);
    if (raw == nullptr) {
        return table;
    }
    Reader r(raw->data(), raw->size());
    // The table carries no count: the flag 0x80 marks its last entry, and the end of the data
    // stops the loop too.
    for (bool last = false; !last && !r.atEnd();) {
        AccelEntry a;
        unsigned flags = r.u16();
        last = (flags & 0x80) != 0;
        a.flags = flags & ~0x80u;
        a.key = r.u16();
        a.cmd = r.u16();
        r.u16(); // padding
        table.push_back(a);
    }
    return table;
}

std::vector<MenuItemRes> ResFile::Menu(unsigned id) const {
    const std::vector<unsigned char>* raw = Raw(kTypeMenu, id);
    if (raw == nullptr) {
        return {};
    }
    Reader r(raw->data(), raw->size());
    unsigned version = r.u16();
    unsigned headerSize = r.u16();
    if (version != 0) {
        Fail("extended menus are not supported");
    }
    // headerSize is the number of bytes between these two words and the first item.
    r.skip(headerSize);
    return ParseMenuLevel(r);
}

std::vector<IconDirEntry> ResFile::IconGroup(unsigned id) const {
    std::vector<IconDirEntry> group;
    const std::vector<unsigned char>* raw = Raw(kTypeGroupIcon, id);
    if (raw == nullptr) {
        return group;
    }
    Reader r(raw->data(), raw->size());
    r.u16(); // reserved
    r.u16(); // type: 1 for icons
    unsigned count = r.u16();
    for (unsigned i = 0; i < count; ++i) {
        IconDirEntry e;
        // A size byte of 0 stands for 256 pixels.
        e.width = static_cast<int>(r.u8());
        e.height = static_cast<int>(r.u8());
        if (e.width == 0) {
            e.width = 256;
        }
        if (e.height == 0) {
            e.height = 256;
        }
        e.colorCount = static_cast<int>(r.u8());
        r.u8();  // reserved
        r.u16(); // planes
        e.bitCount = static_cast<int>(r.u16());
        r.u32(); // bytes in the image
        // The group only describes its images; the pixels are in a separate icon resource with
        // this id.
        e.iconId = r.u16();
        group.push_back(e);
    }
    return group;
}

// Finds the first entry in file order, whatever its language. The pointer leads into entries_, so
// it must not outlive this object.
const std::vector<unsigned char>* ResFile::Raw(unsigned type, unsigned id) const {
    for (const ResEntry& e : entries_) {
        if (e.type == type && e.name == id && e.typeString.empty() && e.nameString.empty()) {
            return &e.data;
        }
    }
    return nullptr;
}

} // namespace qm::res
