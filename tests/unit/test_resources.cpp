// The compiled resource script against the templates, strings and tables the program relies on.
// Everything is read back from the .res that windres produced, because windres adds and drops
// styles on its own; expected texts are written here in UTF-8 and converted independently.
#include "platform/sim/ResFile.h"
#include "IconImages.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using qm::res::DialogTemplate;
using qm::res::ResFile;

// Window, dialog and control styles (values of the Windows headers).
constexpr unsigned WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000,
                   WS_DISABLED = 0x08000000, WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000,
                   WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000, WS_SYSMENU = 0x00080000,
                   WS_THICKFRAME = 0x00040000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000;
constexpr unsigned DS_SETFONT = 0x40, DS_MODALFRAME = 0x80, DS_CENTER = 0x800;
constexpr unsigned SS_LEFT = 0x0, SS_CENTER = 0x1, SS_ICON = 0x3, SS_NOPREFIX = 0x80;
constexpr unsigned BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_AUTOCHECKBOX = 0x3,
                   BS_GROUPBOX = 0x7;
constexpr unsigned ES_AUTOHSCROLL = 0x80;
constexpr unsigned LBS_NOTIFY = 0x1, LBS_NOINTEGRALHEIGHT = 0x100, LBS_WANTKEYBOARDINPUT = 0x400;
constexpr unsigned CBS_DROPDOWNLIST = 0x3;
constexpr unsigned IDOK = 1, IDCANCEL = 2;

const ResFile& Res() {
    static const ResFile res = ResFile::FromFile(QM_RES_FILE);
    return res;
}

// Full-width M, S, P and an ordinary space.
const std::string kFontFace = "ＭＳ Ｐゴシック";

struct ControlSpec {
    const char* className;
    int id;
    const char* text; // UTF-8
    int textOrdinal;
    int x, y, cx, cy;
    unsigned styles;     // besides WS_CHILD and WS_VISIBLE, which every control has
    bool visible = true; // WS_VISIBLE; a control without it is shown by the program
};

struct DialogSpec {
    unsigned id;
    unsigned style;
    const char* caption; // UTF-8
    int cx, cy;
    std::vector<ControlSpec> controls;
};

const std::vector<DialogSpec>& DialogSpecs() {
    static const std::vector<DialogSpec> specs = {
        {IDD_ABOUTBOX,
         WS_POPUP | WS_THICKFRAME | DS_CENTER | DS_SETFONT,
         "",
         223,
         132,
         {
             {"Static", IDC_STATIC, "", IDR_MAINFRAME, 99, 5, 18, 20, SS_ICON},
             {"Static", IDC_STATIC, "Quillmoor Version 2.1 (Build 980122)", -1, 45, 32, 135, 10,
              WS_GROUP | SS_CENTER | SS_NOPREFIX},
             {"Static", IDC_STATIC, "Copyright (C) 1998 Velkor", -1, 53, 42, 119, 8,
              WS_GROUP | SS_CENTER},
             {"Button", IDOK, "OK", -1, 85, 111, 52, 14, WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
             {"Static", IDC_STATIC,
              "ﾊﾞｰｼﾞｮﾝｱｯﾌﾟなどは以下のURLで行います。\nhttp://www.velkor.example/quillmoor/", -1,
              21, 84, 195, 16, WS_GROUP | SS_CENTER},
             {"Static", IDC_STATIC,
              "バグおよび質問は以下のMailアドレスを使ってください。\nquillmoor@velkor.example", -1,
              21, 58, 175, 19, WS_GROUP | SS_CENTER},
         }},
        {IDD_MENU_PAGE,
         WS_CHILD | WS_DISABLED | WS_CAPTION | DS_SETFONT,
         "メニュー",
         199,
         133,
         {
             {"Button", IDC_REGISTER, "登録", -1, 145, 25, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
             {"Button", IDC_DELETE, "削除", -1, 145, 39, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
             {"Button", IDC_CHANGE, "変更", -1, 145, 53, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
             {"ListBox", IDC_ENTRY_LIST, "", -1, 5, 25, 135, 60,
              LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT | WS_BORDER | WS_VSCROLL |
                  WS_HSCROLL | WS_TABSTOP},
             {"Button", IDC_MOVE_UP, "↑", -1, 145, 70, 25, 15, BS_PUSHBUTTON | WS_TABSTOP},
             {"Button", IDC_MOVE_DOWN, "↓", -1, 170, 70, 25, 15, BS_PUSHBUTTON | WS_TABSTOP},
             {"Static", IDC_STATIC,
              "Quillmoorアイコンを左クリックしたときに表示されるメニューの内容を編集します。", -1,
              5, 5, 185, 15, SS_LEFT | WS_GROUP},
             {"ComboBox", IDC_DOUBLECLICK_COMBO, "", -1, 5, 102, 135, 84,
              CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
             {"Static", IDC_STATIC, "左ダブルクリックで起動する項目を選んでください", -1, 4, 91,
              189, 8, SS_LEFT | WS_GROUP},
         }},
        {IDD_ENTRY,
         WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
         "登録と変更",
         219,
         177,
         {
             {"Edit", IDC_ENTRY_NAME, "", -1, 15, 30, 120, 15,
              WS_BORDER | WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL},
             {"Edit", IDC_ENTRY_FILE, "", -1, 15, 60, 120, 15,
              WS_BORDER | WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL},
             {"Button", IDC_ENTRY_BROWSE, "参照", -1, 145, 60, 50, 14,
              BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP},
             {"Edit", IDC_ENTRY_FOLDER, "", -1, 15, 90, 120, 15,
              WS_BORDER | WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL},
             {"Button", IDC_ENTRY_SEPARATOR, "セパレータを表示する", -1, 15, 129, 79, 10,
              WS_TABSTOP | BS_AUTOCHECKBOX},
             {"Button", IDOK, "OK", -1, 95, 148, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
             {"Button", IDCANCEL, "ｷｬﾝｾﾙ", -1, 150, 148, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
             {"Button", IDC_ENTRY_GROUP, "登録内容", -1, 7, 7, 205, 105, WS_GROUP | BS_GROUPBOX},
             {"Static", IDC_ENTRY_SEPARATOR_HINT,
              "セパレータを表示するには以下のチェックボックスをオンにしてください。", -1, 7, 117,
              205, 10, WS_GROUP | SS_LEFT},
             {"Static", IDC_STATIC, "登録名", -1, 15, 20, 105, 9, WS_GROUP | SS_LEFT},
             {"Static", IDC_STATIC, "実行ファイル", -1, 15, 50, 105, 9, WS_GROUP | SS_LEFT},
             {"Static", IDC_STATIC, "実行時のフォルダ", -1, 15, 80, 105, 9, WS_GROUP | SS_LEFT},
             // Hidden until a portable copy shows it.
             {"Static", IDC_ENTRY_PORTABLE_HINT, "本体のフォルダ内のパスは%QUILLMOOR%で保存します",
              -1, 7, 165, 205, 8, WS_GROUP | SS_LEFT, false},
         }},
        {IDD_OPTION_PAGE,
         WS_CHILD | WS_DISABLED | WS_CAPTION | DS_SETFONT,
         "オプション",
         199,
         133,
         {
             {"Button", IDC_AUTO_PROPERTY, "起動時にプロパティを表示する", -1, 17, 22, 111, 10,
              WS_TABSTOP | BS_AUTOCHECKBOX},
             {"Static", IDC_STATIC, "各人に使いやすいように、設定を変更してください。", -1, 5, 7,
              152, 8, WS_GROUP | SS_LEFT},
             {"Button", ID_APP_EXIT, "終了", -1, 85, 111, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
             {"Button", ID_APP_ABOUT, "バージョン情報", -1, 140, 111, 50, 14,
              BS_PUSHBUTTON | WS_TABSTOP},
         }},
        {IDD_EXTRA_PAGE,
         WS_CHILD | WS_DISABLED | WS_CAPTION | DS_SETFONT,
         "拡張",
         199,
         133,
         {
             {"Static", IDC_STATIC, "Windows との連携を設定します。", -1, 5, 7, 152, 8,
              WS_GROUP | SS_LEFT},
             {"Button", IDC_AUTOSTART, "Windows の起動時に起動する", -1, 17, 22, 130, 10,
              WS_TABSTOP | BS_AUTOCHECKBOX},
             {"Static", IDC_AUTOSTART_NOTE, "インストールで全ユーザーに登録済みです。", -1, 17, 34,
              177, 8, WS_GROUP | SS_LEFT},
             {"Static", IDC_STATIC, "メニューを開くホットキー:", -1, 17, 56, 120, 8,
              WS_GROUP | SS_LEFT},
             // windres keeps a class name in capitals; Windows finds a class whatever the case.
             {"MSCTLS_HOTKEY32", IDC_HOTKEY, "", -1, 17, 67, 100, 14, WS_BORDER | WS_TABSTOP},
             {"Button", IDC_HOTKEY_WIN, "Windows キー", -1, 17, 86, 80, 10,
              WS_TABSTOP | BS_AUTOCHECKBOX},
             {"Button", IDC_HOTKEY_CLEAR, "解除", -1, 122, 67, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
             {"Button", IDC_FOLDER_MENUS, "フォルダをサブメニューで表示する", -1, 17, 108, 170, 10,
              WS_TABSTOP | BS_AUTOCHECKBOX},
         }},
    };
    return specs;
}

TEST(ResourceDialogs, MatchTheirTemplatesControlByControl) {
    for (const DialogSpec& spec : DialogSpecs()) {
        SCOPED_TRACE("dialog " + std::to_string(spec.id));
        const DialogTemplate* d = Res().Dialog(spec.id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->style, spec.style);
        EXPECT_EQ(d->exStyle, 0u);
        EXPECT_EQ(d->caption, spec.caption);
        EXPECT_EQ(d->x, 0);
        EXPECT_EQ(d->y, 0);
        EXPECT_EQ(d->cx, spec.cx);
        EXPECT_EQ(d->cy, spec.cy);
        EXPECT_EQ(d->menu, "");
        EXPECT_EQ(d->windowClass, "");
        EXPECT_EQ(d->fontFace, kFontFace);
        EXPECT_EQ(d->pointSize, 9);
        ASSERT_EQ(d->controls.size(), spec.controls.size());
        for (size_t i = 0; i < spec.controls.size(); ++i) {
            const ControlSpec& want = spec.controls[i];
            const qm::res::DialogControl& got = d->controls[i];
            SCOPED_TRACE("control #" + std::to_string(i + 1));
            EXPECT_EQ(got.className, want.className);
            // Control IDs are 16 bits wide in a dialog; -1 is stored as 0xFFFF.
            EXPECT_EQ(static_cast<uint16_t>(got.id), static_cast<uint16_t>(want.id));
            EXPECT_EQ(got.text, want.text);
            EXPECT_EQ(got.textOrdinal, want.textOrdinal);
            const unsigned style = WS_CHILD | (want.visible ? WS_VISIBLE : 0u) | want.styles;
            EXPECT_EQ(got.style, style) << std::hex << (got.style ^ style);
            EXPECT_EQ(got.exStyle, 0u);
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.cx, want.cx);
            EXPECT_EQ(got.cy, want.cy);
        }
    }
}

// What the templates' geometry must give at every DPI. A line of the dialog's font is 8 dialog
// units high (the vertical base unit is the font's height, b pixels), so a text with n lines
// needs 8n. The dialog manager rounds a control's top and its height apart, so a text that ends
// where a field begins may reach a pixel into it, and the text's background then covers the
// field's top border (as at 192 DPI). One unit of space (b/8 pixels, 1.5 at least) takes up the
// roundings' pixel at every DPI; a text next to another text may touch it, as their backgrounds
// are alike.
TEST(ResourceDialogs, TextsFitTheirLinesAndStayOffTheFieldsBelowThem) {
    for (const DialogSpec& spec : DialogSpecs()) {
        SCOPED_TRACE("dialog " + std::to_string(spec.id));
        const DialogTemplate* d = Res().Dialog(spec.id);
        ASSERT_NE(d, nullptr);
        for (const qm::res::DialogControl& text : d->controls) {
            if (text.className != "Static" || (text.style & 0x1F) > SS_CENTER + 1)
                continue; // SS_LEFT, SS_CENTER and SS_RIGHT draw text
            SCOPED_TRACE(text.text);
            const int lines =
                1 + static_cast<int>(std::count(text.text.begin(), text.text.end(), '\n'));
            EXPECT_GE(text.cy, 8 * lines);
            for (const qm::res::DialogControl& field : d->controls) {
                const bool below = field.className != "Static" && field.y > text.y &&
                                   text.x < field.x + field.cx && field.x < text.x + text.cx;
                if (below) {
                    EXPECT_LT(text.y + text.cy, field.y) << "control " << field.id;
                }
            }
        }
    }
}

// The width of a text on one line at `dpi` in the dialogs' font, with every character taken as
// wide as the font's widest: a character of the full-width set as wide as the font is high, any
// other half that (the real glyphs of the proportional font are narrower). The font of 9 points
// is MulDiv(9, dpi, 72) pixels high.
int WidestTextWidth(const std::string& text, int dpi) {
    const int height = (9 * dpi + 36) / 72;
    int width = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Half-width katakana (U+FF61 to U+FF9F) take half a cell like ASCII.
        const bool half = length == 1 || (length == 3 && text.compare(i, 2, "\xEF\xBD") == 0) ||
                          (length == 3 && text.compare(i, 2, "\xEF\xBE") == 0);
        width += half ? (height + 1) / 2 : height;
        i += length;
    }
    return width;
}

// A control's width in pixels at `dpi`: a dialog unit across is a quarter of the font's average
// character width, half its height rounded down. At 120 DPI the units round down the most, so
// that is where a text comes nearest its end.
int ControlWidth(const qm::res::DialogControl& c, int dpi) {
    const int height = (9 * dpi + 36) / 72;
    return c.cx * (height / 2) / 4;
}

// The extra page's texts fit their controls at 96, 120, 144 and 192 DPI, on one line each; a
// check box's text starts after its box and the gap, 16 pixels at 96 DPI.
TEST(ResourceDialogs, TheExtraPagesTextsFitOnOneLineAtEveryDpi) {
    const DialogTemplate* d = Res().Dialog(IDD_EXTRA_PAGE);
    ASSERT_NE(d, nullptr);
    for (const int dpi : {96, 120, 144, 192}) {
        for (const qm::res::DialogControl& c : d->controls) {
            const bool box = c.className == "Button" && (c.style & 0xF) == BS_AUTOCHECKBOX;
            if (c.text.empty() || (c.className != "Static" && !box))
                continue;
            SCOPED_TRACE(c.text + " at " + std::to_string(dpi) + " DPI");
            const int width = (box ? (16 * dpi + 48) / 96 : 0) + WidestTextWidth(c.text, dpi);
            EXPECT_EQ(c.text.find('\n'), std::string::npos);
            EXPECT_LE(width, ControlWidth(c, dpi));
            EXPECT_LE(c.x + c.cx, d->cx - 5) << "inside the page's margin";
        }
    }
}

// The editor's line for a portable copy fits on its one line at every DPI, below the buttons
// and inside the dialog's margins.
TEST(ResourceDialogs, TheEditorsPortableLineFitsOnOneLineAtEveryDpi) {
    const DialogTemplate* d = Res().Dialog(IDD_ENTRY);
    ASSERT_NE(d, nullptr);
    const qm::res::DialogControl* hint = d->Control(IDC_ENTRY_PORTABLE_HINT);
    ASSERT_NE(hint, nullptr);
    for (const int dpi : {96, 120, 144, 192}) {
        SCOPED_TRACE(std::to_string(dpi) + " DPI");
        EXPECT_LE(WidestTextWidth(hint->text, dpi), ControlWidth(*hint, dpi));
    }
    EXPECT_GE(hint->cy, 8);
    EXPECT_LE(hint->y + hint->cy, d->cy - 2);
    EXPECT_LE(hint->x + hint->cx, d->cx - 5);
    for (const qm::res::DialogControl& c : d->controls) {
        if (c.id != IDC_ENTRY_PORTABLE_HINT) {
            EXPECT_LT(c.y + c.cy, hint->y) << "control " << c.id << " above the line";
        }
    }
}

// Spot checks of the encoding with hand-written bytes: half-width katakana stay half-width, and
// a character whose code page 932 form ends in 0x5C (as the script spells it) survives the
// resource compiler.
TEST(ResourceDialogs, TextsComeOutAsUtf8Bytes) {
    const DialogTemplate* entry = Res().Dialog(IDD_ENTRY);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->Control(IDCANCEL), nullptr);
    EXPECT_EQ(entry->Control(IDCANCEL)->text,
              "\xEF\xBD\xB7\xEF\xBD\xAC\xEF\xBE\x9D\xEF\xBD\xBE\xEF\xBE\x99"); // ｷｬﾝｾﾙ
    const DialogTemplate* option = Res().Dialog(IDD_OPTION_PAGE);
    ASSERT_NE(option, nullptr);
    ASSERT_NE(option->Control(IDC_AUTO_PROPERTY), nullptr);
    EXPECT_NE(option->Control(IDC_AUTO_PROPERTY)->text.find("\xE8\xA1\xA8\xE7\xA4\xBA") /* 表示 */,
              std::string::npos);
}

TEST(ResourceStrings, TableIsCompleteAndExact) {
    const struct {
        unsigned id;
        const char* text;
    } kStrings[] = {
        {IDR_MAINFRAME, "Quillmoor"},
        {IDS_PROPERTY_CAPTION, "Quillmoorのプロパティ"},
        {32772, "変更"},
        {32775, "登録"},
        {32776, "削除"},
        {AFX_IDS_APP_TITLE, "Quillmoor"},
        {ID_APP_ABOUT, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示\nﾊﾞｰｼﾞｮﾝ情報"},
        {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示\n終了"},
        {ID_APP_PROPERTY, "プロパティ"},
    };
    std::vector<unsigned> ids;
    for (const auto& s : kStrings) {
        SCOPED_TRACE(s.id);
        ids.push_back(s.id);
        EXPECT_EQ(Res().String(s.id), s.text);
    }
    EXPECT_EQ(Res().StringIds(), ids);
}

TEST(ResourceFrame, MenuHasFourPlainItems) {
    const struct {
        unsigned id;
        const char* text;
    } kItems[] = {{32778, ""}, {3, "変更"}, {4, "削除"}, {5, "登録"}};
    std::vector<qm::res::MenuItemRes> menu = Res().Menu(IDR_MAINFRAME);
    ASSERT_EQ(menu.size(), std::size(kItems));
    for (size_t i = 0; i < menu.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu[i].flags, 0u); // a plain string item: no pop-up, not greyed or checked
        EXPECT_EQ(menu[i].id, kItems[i].id);
        EXPECT_EQ(menu[i].text, kItems[i].text);
        EXPECT_TRUE(menu[i].children.empty());
    }
}

TEST(ResourceFrame, CtrlEExits) {
    constexpr unsigned FVIRTKEY = 0x01, FNOINVERT = 0x02, FCONTROL = 0x08;
    std::vector<qm::res::AccelEntry> table = Res().Accelerators(IDR_MAINFRAME);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].flags, FVIRTKEY | FCONTROL | FNOINVERT);
    EXPECT_EQ(table[0].key, unsigned{'E'});
    EXPECT_EQ(table[0].cmd, unsigned{ID_APP_EXIT});
}

uint64_t Fnv1a(const std::vector<unsigned char>& bytes) {
    uint64_t h = 0xcbf29ce484222325u;
    for (unsigned char b : bytes) {
        h = (h ^ b) * 0x100000001b3u;
    }
    return h;
}

const std::vector<unsigned char>& ImageBytes(unsigned group, size_t index) {
    static const std::vector<unsigned char> none;
    const std::vector<unsigned char>* raw =
        Res().Raw(qm::res::kTypeIcon, Res().IconGroup(group).at(index).iconId);
    return raw ? *raw : none;
}

// The two 16-colour images come first, byte for byte the ones the program has always had
// (their checksums were taken before the smoothed images were added).
TEST(ResourceIcons, EachHasA32And16PixelImageOf16Colours) {
    struct Case {
        unsigned id;
        uint64_t large, small;
    };
    for (const Case& c : {Case{IDR_MAINFRAME, 0xdb0a5acb2fda425eu, 0xdfab77b8aca37544u},
                          Case{IDI_TRAY, 0xb7126c85959c66b2u, 0xdfab77b8aca37544u}}) {
        SCOPED_TRACE(c.id);
        std::vector<qm::res::IconDirEntry> group = Res().IconGroup(c.id);
        ASSERT_GE(group.size(), 2u);
        const int sizes[] = {32, 16};
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(group[i].width, sizes[i]);
            EXPECT_EQ(group[i].height, sizes[i]);
            EXPECT_EQ(group[i].colorCount, 16);
            EXPECT_EQ(group[i].bitCount, 4);
            EXPECT_NE(Res().Raw(qm::res::kTypeIcon, group[i].iconId), nullptr);
        }
        EXPECT_EQ(Fnv1a(ImageBytes(c.id, 0)), c.large);
        EXPECT_EQ(Fnv1a(ImageBytes(c.id, 1)), c.small);
    }
}

// Then the same picture at the sizes of 100 % to 200 % and the shell's largest, with smoothed
// edges: 32 bits with alpha, stored as PNG.
TEST(ResourceIcons, LargerSizesAre32BitImagesWithAlpha) {
    for (unsigned id : {IDR_MAINFRAME, IDI_TRAY}) {
        SCOPED_TRACE(id);
        std::vector<qm::res::IconDirEntry> group = Res().IconGroup(id);
        const int sizes[] = {20, 24, 32, 40, 48, 64, 256};
        ASSERT_EQ(group.size(), 2u + std::size(sizes));
        for (size_t i = 0; i < std::size(sizes); ++i) {
            const int size = sizes[i];
            SCOPED_TRACE(size);
            const qm::res::IconDirEntry& entry = group[2 + i];
            EXPECT_EQ(entry.width, size); // the directory's 0 read as 256
            EXPECT_EQ(entry.height, size);
            EXPECT_EQ(entry.colorCount, 0);
            EXPECT_EQ(entry.bitCount, 32);
            std::optional<icons::Image> image = icons::ReadPng(ImageBytes(id, 2 + i));
            ASSERT_TRUE(image) << "not an 8-bit RGBA PNG";
            ASSERT_EQ(image->width, size);
            ASSERT_EQ(image->height, size);
            // Clear corners outside the picture, an opaque panel, and smoothed edges.
            size_t clear = 0, opaque = 0, partial = 0;
            for (const icons::Pixel& p : image->pixels) {
                (p.a == 0 ? clear : p.a == 255 ? opaque : partial) += 1;
            }
            EXPECT_EQ(image->at(0, 0).a, 0);
            EXPECT_EQ(image->at(size - 1, size - 1).a, 0);
            EXPECT_GT(clear, image->pixels.size() / 10);
            EXPECT_GT(opaque, image->pixels.size() / 2);
            EXPECT_GT(partial, 0u);
        }
    }
}

// The smoothed images show the 16-colour picture, drawn afresh at each size rather than
// enlarged: at 32 pixels nearly every pixel agrees with the 16-colour one of that size (but
// not all, the edges being smoothed), and at 256 pixels the panel's left edge is as sharp as
// at 32, where an enlarged copy would be blurred or blocky over 8 pixels.
TEST(ResourceIcons, SmoothedImagesAreThePictureDrawnAtTheirSize) {
    for (unsigned id : {IDR_MAINFRAME, IDI_TRAY}) {
        SCOPED_TRACE(id);
        std::optional<icons::Image> palette = icons::ReadBitmap4(ImageBytes(id, 0));
        std::optional<icons::Image> smooth = icons::ReadPng(ImageBytes(id, 4));
        ASSERT_TRUE(palette && smooth);
        ASSERT_EQ(palette->width, 32);
        ASSERT_EQ(smooth->width, 32);
        size_t agree = 0, exact = 0;
        for (size_t i = 0; i < palette->pixels.size(); ++i) {
            const icons::Pixel& p = palette->pixels[i];
            const icons::Pixel& q = smooth->pixels[i];
            const bool near =
                std::abs(p.r - q.r) <= 64 && std::abs(p.g - q.g) <= 64 && std::abs(p.b - q.b) <= 64;
            agree += p.a == 0 ? q.a < 128 : q.a >= 128 && near;
            exact += p.a == q.a && (p.a == 0 || (p.r == q.r && p.g == q.g && p.b == q.b));
        }
        EXPECT_GE(agree, palette->pixels.size() * 9 / 10);
        EXPECT_LT(exact, palette->pixels.size());

        std::optional<icons::Image> large = icons::ReadPng(ImageBytes(id, 8));
        ASSERT_TRUE(large);
        ASSERT_EQ(large->width, 256);
        // The row halfway down the panel, from the left: clear, then at once the black outline.
        const int y = 136;
        int x = 0;
        while (x < 256 && large->at(x, y).a == 0) {
            ++x;
        }
        ASSERT_LT(x, 64);
        EXPECT_EQ(large->at(x, y).a, 255) << "soft edge at x " << x;
        EXPECT_EQ(large->at(x, y).r, 0);
        // The panel's inside at that row is the light grey of the palette image (or, for the
        // tray icon's checker, its dark grey).
        const icons::Pixel inside = large->at(x + 16, y);
        EXPECT_TRUE(inside.r == 0xC0 || inside.r == 0x80) << int{inside.r};
        EXPECT_EQ(inside.a, 255);
    }
}

TEST(ResourceIcons, TrayIconDiffersOnlyInItsLargeImage) {
    auto image = [](unsigned group, size_t index) {
        const std::vector<unsigned char>* raw =
            Res().Raw(qm::res::kTypeIcon, Res().IconGroup(group).at(index).iconId);
        return raw ? *raw : std::vector<unsigned char>{};
    };
    EXPECT_NE(image(IDR_MAINFRAME, 0), image(IDI_TRAY, 0));
    EXPECT_EQ(image(IDR_MAINFRAME, 1), image(IDI_TRAY, 1));
}

TEST(ResourceFile, EverythingIsJapaneseAndTheManifestIsThere) {
    for (const qm::res::ResEntry& e : Res().Entries()) {
        EXPECT_EQ(e.language, qm::res::kLanguageJapanese) << "type " << e.type << " " << e.name;
    }
    const std::vector<unsigned char>* manifest = Res().Raw(qm::res::kTypeManifest, 1);
    ASSERT_NE(manifest, nullptr);
    std::string text(manifest->begin(), manifest->end());
    EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(text.find(">UTF-8</activeCodePage>"), std::string::npos);
    // Per-monitor DPI awareness (version 2 first), with the older forms as fallbacks.
    EXPECT_NE(text.find(">PerMonitorV2</dpiAwareness>"), std::string::npos);
    EXPECT_NE(text.find(">true/pm</dpiAware>"), std::string::npos);
}

std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ResourceIcons, CheckedInFilesAreWhatTheGeneratorDraws) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm_icons_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string command = std::string("'") + QM_ICONGEN + "' '" + folder + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"/mainframe.ico", "/tray.ico"}) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> generated = ReadAll(folder + name);
        EXPECT_FALSE(generated.empty());
        EXPECT_TRUE(generated == ReadAll(QM_SOURCE_RES_DIR + std::string(name)))
            << "res/ is stale: rebuild the target qm_icons";
    }
    std::filesystem::remove_all(folder);
}

// The installer's pictures, drawn by the generator when the installer is built: 24-bit
// bitmaps of the sizes the installer's pages show, each with the icon's panel (light grey
// inside a black outline) and band (white) on the picture's own background.
TEST(InstallerPictures, AreTheIconOnTheirBackground) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm_pictures_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string command = std::string("'") + QM_ICONGEN + "' --installer '" + folder + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    struct Case {
        const char* name;
        int width, height;
        uint32_t corner; // the background at the top left, 0xRRGGBB
    };
    for (const Case& c :
         {Case{"/header.bmp", 150, 57, 0xFFFFFF}, Case{"/wizard.bmp", 164, 314, 0x2E6EA5}}) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> bmp = ReadAll(folder + c.name);
        ASSERT_GE(bmp.size(), 54u);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        const auto u32 = [&](size_t at) { return icons::ReadU32(bmp, at, false); };
        ASSERT_EQ(u32(18), static_cast<uint32_t>(c.width));
        ASSERT_EQ(u32(22), static_cast<uint32_t>(c.height)); // bottom-up
        ASSERT_EQ(bmp[28], 24);
        const size_t row = (static_cast<size_t>(c.width) * 3 + 3) / 4 * 4;
        ASSERT_EQ(bmp.size(), u32(10) + row * c.height);
        const auto pixel = [&](int x, int y) {
            const size_t at = u32(10) + row * static_cast<size_t>(c.height - 1 - y) + x * 3;
            return static_cast<uint32_t>(bmp[at + 2]) << 16 | bmp[at + 1] << 8 | bmp[at];
        };
        EXPECT_EQ(pixel(0, 0), c.corner);
        size_t black = 0, grey = 0, white = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const uint32_t p = pixel(x, y);
                black += p == 0;
                grey += p == 0xC0C0C0;
                white += p == 0xFFFFFF;
            }
        }
        EXPECT_GT(black, 50u);
        EXPECT_GT(grey, 300u);
        EXPECT_GT(white, 100u);
    }
    std::filesystem::remove_all(folder);
}

// Builds little-endian resource data by hand.
class Bytes {
  public:
    Bytes& u16(unsigned v) {
        data.push_back(static_cast<unsigned char>(v & 0xFF));
        data.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
        return *this;
    }
    Bytes& u32(unsigned v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& u8(unsigned v) {
        data.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    Bytes& sz(const std::u16string& s) {
        for (char16_t c : s) {
            u16(c);
        }
        return u16(0);
    }
    Bytes& align() {
        while (data.size() % 4) {
            data.push_back(0);
        }
        return *this;
    }
    // A resource header with ordinal type and name.
    Bytes& header(unsigned dataSize, unsigned type, unsigned name, unsigned language) {
        return u32(dataSize)
            .u32(32)
            .u16(0xFFFF)
            .u16(type)
            .u16(0xFFFF)
            .u16(name)
            .u32(0)
            .u16(0x1030)
            .u16(language)
            .u32(0)
            .u32(0);
    }
    std::vector<unsigned char> data;
};

// The extended template form, which the script does not use, on hand-made data.
TEST(ResFileFormat, ReadsAnExtendedDialog) {
    Bytes dialog;
    dialog.u16(1).u16(0xFFFF).u32(0).u32(0x200).u32(WS_POPUP | DS_SETFONT); // ex style, style
    dialog.u16(1).u16(1).u16(2).u16(30).u16(40);         // one control; x, y, cx, cy
    dialog.u16(0xFFFF).u16(7).sz(u"Cls").sz(u"T\u8868"); // menu 7, class, caption
    dialog.u16(8).u16(400).u8(0).u8(1).sz(u"Face");      // font
    dialog.align().u32(0).u32(0x20).u32(WS_CHILD | 5);   // help id, ex style, style
    dialog.u16(3).u16(4).u16(10).u16(12).u32(70000);     // x, y, cx, cy, a 32-bit id
    dialog.sz(u"MyClass").u16(0xFFFF).u16(130);          // class, title as an ordinal
    dialog.u16(2).u16(0xABCD);                           // two bytes of creation data
    Bytes file;
    file.header(0, 0, 0, 0);
    file.header(static_cast<unsigned>(dialog.data.size()), qm::res::kTypeDialog, 42, 0x0411);
    file.data.insert(file.data.end(), dialog.data.begin(), dialog.data.end());

    ResFile res = ResFile::FromBytes(file.data);
    const DialogTemplate* d = res.Dialog(42);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->extended);
    EXPECT_EQ(d->style, WS_POPUP | DS_SETFONT);
    EXPECT_EQ(d->exStyle, 0x200u);
    EXPECT_EQ(std::vector<int>({d->x, d->y, d->cx, d->cy}), std::vector<int>({1, 2, 30, 40}));
    EXPECT_EQ(d->menu, "#7");
    EXPECT_EQ(d->windowClass, "Cls");
    EXPECT_EQ(d->caption, "T表");
    EXPECT_EQ(d->pointSize, 8);
    EXPECT_EQ(d->fontFace, "Face");
    ASSERT_EQ(d->controls.size(), 1u);
    const qm::res::DialogControl& c = d->controls[0];
    EXPECT_EQ(c.id, 70000u);
    EXPECT_EQ(c.className, "MyClass");
    EXPECT_EQ(c.textOrdinal, 130);
    EXPECT_EQ(c.style, WS_CHILD | 5);
    EXPECT_EQ(c.exStyle, 0x20u);
    EXPECT_EQ(std::vector<int>({c.x, c.y, c.cx, c.cy}), std::vector<int>({3, 4, 10, 12}));
}

TEST(ResFileFormat, RejectsTruncatedAndUnreadableInput) {
    std::vector<unsigned char> cut = ReadAll(QM_RES_FILE);
    ASSERT_GT(cut.size(), 100u);
    cut.resize(32 + 10); // the opening entry, then the middle of the next header
    EXPECT_THROW(ResFile::FromBytes(cut), std::runtime_error);
    EXPECT_THROW(ResFile::FromFile("/nonexistent/qmoor.res"), std::runtime_error);
}

} // namespace
