// Reader of a compiled 32-bit resource file (.res), the form windres writes with "-O res".
//
// The simulated platform takes its dialog templates, strings, menus and accelerators from the
// same compiled script that goes into qmoor.exe, so the two backends cannot drift apart. Texts are
// stored as UTF-16 in the file and handed out in UTF-8, the program's own encoding.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm::res {

// Standard resource types (the ordinals of RT_*).
enum ResType : unsigned {
    kTypeIcon = 3,
    kTypeMenu = 4,
    kTypeDialog = 5,
    kTypeString = 6,
    kTypeAccelerator = 9,
    kTypeGroupIcon = 14,
    kTypeManifest = 24,
};

struct DialogControl {
    unsigned id = 0; // as stored: a DIALOG template keeps 16 bits, so -1 reads as 0xFFFF
    // "Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox" for the predefined classes,
    // else the class name as written.
    std::string className;
    std::string text;     // UTF-8; empty when the title is an ordinal
    int textOrdinal = -1; // the title as an ordinal (for example an icon's number), or -1
    unsigned style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

struct DialogTemplate {
    unsigned style = 0, exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string menu, windowClass, caption, fontFace; // UTF-8; an ordinal menu or class as "#n"
    int pointSize = 0;                                // 0 without DS_SETFONT
    std::vector<DialogControl> controls;
    bool extended = false; // DIALOGEX form

    const DialogControl* Control(unsigned id) const;
};

// Flags without the end-of-table marker (0x80).
struct AccelEntry {
    unsigned flags = 0, key = 0, cmd = 0;
};

// Flags without the end-of-level marker (MF_END, 0x80). A pop-up (MF_POPUP) has no id and
// holds its items in children.
struct MenuItemRes {
    unsigned flags = 0;
    unsigned id = 0;
    std::string text; // UTF-8
    std::vector<MenuItemRes> children;
};

struct IconDirEntry {
    int width = 0, height = 0, colorCount = 0, bitCount = 0;
    unsigned iconId = 0; // the number of the RT_ICON resource with the image
};

// One resource. A name given as a string is kept in `nameString` with `name` 0; the same for
// the type.
struct ResEntry {
    unsigned type = 0, name = 0;
    std::u16string typeString, nameString;
    unsigned language = 0;
    std::vector<unsigned char> data;
};

class ResFile {
  public:
    static ResFile FromFile(const std::string& path); // throws std::runtime_error
    static ResFile FromBytes(std::vector<unsigned char> bytes);

    // Null when there is no dialog with that number.
    const DialogTemplate* Dialog(unsigned id) const;
    std::optional<std::string> String(unsigned id) const;
    std::vector<unsigned> StringIds() const; // ascending; empty slots of a block are no strings
    std::vector<AccelEntry> Accelerators(unsigned id) const;
    std::vector<MenuItemRes> Menu(unsigned id) const;
    std::vector<IconDirEntry> IconGroup(unsigned id) const;
    const std::vector<unsigned char>* Raw(unsigned type, unsigned id) const;

    // Every resource in file order, including the strings' blocks of sixteen.
    const std::vector<ResEntry>& Entries() const { return entries_; }

  private:
    std::vector<ResEntry> entries_;
    std::map<unsigned, DialogTemplate> dialogs_;
    std::map<unsigned, std::u16string> strings_;
};

} // namespace qm::res
