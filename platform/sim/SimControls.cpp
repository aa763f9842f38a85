// The controls of dialogs and pages: the messages buttons, statics, list boxes and combo boxes
// answer by themselves.
#include "platform/sim/SimPlatform.h"

#include "platform/sim/SimInternal.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qm::sim {

namespace {

constexpr unsigned BS_AUTOCHECKBOX_ = 0x03;

int Index(MsgW w) {
    return static_cast<int>(static_cast<std::int32_t>(w));
}

} // namespace

bool SimPlatform::ExtendedKey(unsigned vk) {
    return (vk >= 0x21 && vk <= 0x28) || vk == 0x2D || vk == 0x2E || vk == 0x6F || vk == 0x90;
}

std::string SimPlatform::KeyName(unsigned vk, bool extended) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
        return std::string(1, static_cast<char>(vk));
    }
    if (vk >= 0x70 && vk <= 0x87) {
        return "F" + std::to_string(vk - 0x6F);
    }
    // The arrows and the block above them are the keypad's keys unless extended.
    static const struct {
        unsigned vk;
        const char *name, *keypad;
    } kNamed[] = {
        {0x08, "Backspace", nullptr}, {0x09, "Tab", nullptr},      {0x0D, "Enter", nullptr},
        {0x1B, "Esc", nullptr},       {0x20, "Space", nullptr},    {0x21, "Page Up", "Num 9"},
        {0x22, "Page Down", "Num 3"}, {0x23, "End", "Num 1"},      {0x24, "Home", "Num 7"},
        {0x25, "Left", "Num 4"},      {0x26, "Up", "Num 8"},       {0x27, "Right", "Num 6"},
        {0x28, "Down", "Num 2"},      {0x2D, "Insert", "Num 0"},   {0x2E, "Delete", "Num Del"},
        {0x6A, "Num *", nullptr},     {0x6B, "Num +", nullptr},    {0x6D, "Num -", nullptr},
        {0x6F, "Num /", nullptr},     {0x90, "Num Lock", nullptr}, {0xBA, ";", nullptr},
        {0xBB, "=", nullptr},         {0xBC, ",", nullptr},        {0xBD, "-", nullptr},
        {0xBE, ".", nullptr},         {0xBF, "/", nullptr},        {0xC0, "`", nullptr},
    };
    for (const auto& key : kNamed) {
        if (key.vk == vk) {
            return extended || !key.keypad ? key.name : key.keypad;
        }
    }
    return "";
}

bool SimPlatform::shown(WinId win) const {
    for (const SimWindow* w = window(win); w; w = w->parent ? window(w->parent) : nullptr) {
        if (!w->alive || !w->visible) {
            return false;
        }
    }
    return win != 0;
}

void SimPlatform::drawChange(SimWindow& c) {
    if (!c.redraw) {
        c.stale = true;
        return;
    }
    c.stale = false;
    if (shown(c.id)) {
        ++c.paints;
    }
}

void SimPlatform::selectListRow(SimWindow& c, int row) {
    c.selection = row;
    if (IsClass(c, "ListBox") && row >= 0) {
        const int rows = listRows(c);
        if (row < c.topIndex) {
            c.topIndex = row;
        } else if (row >= c.topIndex + rows) {
            c.topIndex = row - rows + 1;
        }
    }
    drawChange(c);
}

void SimPlatform::RedrawWindow(WinId win) {
    SimWindow* w = find(win);
    // A window that draws nothing (WM_SETREDRAW FALSE) counts as not shown, its children too.
    if (!w || !w->alive || !w->redraw) {
        return;
    }
    w->stale = false;
    if (shown(win)) {
        ++w->paints;
    }
    for (const WinId child : std::vector<WinId>(w->children)) {
        RedrawWindow(child);
    }
}

MsgResult SimPlatform::controlMessage(SimWindow& c, unsigned msg, MsgW w, const std::string* text) {
    bool list = IsClass(c, "ListBox");
    bool combo = IsClass(c, "ComboBox");
    int count = static_cast<int>(c.items.size());
    int err = list ? LB_ERR : CB_ERR;
    if (IsClass(c, "Button")) {
        switch (msg) {
        case BM_GETCHECK:
            return c.check;
        case BM_SETCHECK:
            c.check = static_cast<unsigned>(w);
            return 0;
        case BM_CLICK:
            if (!c.enabled) {
                return 0;
            }
            if ((c.style & kButtonTypeMask) == BS_AUTOCHECKBOX_) {
                c.check = c.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            }
            deliver(c.parent, WM_COMMAND, MAKEWPARAM_(c.ctrlId, BN_CLICKED),
                    static_cast<MsgL>(c.id));
            return 0;
        }
        return 0;
    }
    if (IsClass(c, "msctls_hotkey32")) {
        // Setting the combination tells the dialog nothing; only the user's keys do.
        constexpr unsigned HKM_SETHOTKEY_ = 0x0401, HKM_GETHOTKEY_ = 0x0402;
        if (msg == HKM_SETHOTKEY_) {
            c.hotkey = static_cast<unsigned>(w) & 0xFFFF;
            return 0;
        }
        return msg == HKM_GETHOTKEY_ ? static_cast<MsgResult>(c.hotkey) : 0;
    }
    if (IsClass(c, "Static")) {
        constexpr unsigned STM_SETICON = 0x0170, STM_GETICON = 0x0171;
        if (msg == STM_SETICON) {
            const IconId old = c.image;
            c.image = static_cast<IconId>(w);
            return static_cast<MsgResult>(old);
        }
        return msg == STM_GETICON ? static_cast<MsgResult>(c.image) : 0;
    }
    if (!list && !combo) {
        return 0;
    }
    const int rows = listRows(c);
    switch (msg) {
    case WM_SETREDRAW:
        // DefWindowProc's part: the window counts as shown again (WS_VISIBLE), a hidden one
        // too. Nothing is drawn.
        c.redraw = w != 0;
        if (c.redraw) {
            c.visible = c.everVisible = true;
        }
        return 0;
    case LB_RESETCONTENT:
    case CB_RESETCONTENT:
        if ((msg == LB_RESETCONTENT) != list) {
            return 0;
        }
        c.items.clear();
        c.selection = -1;
        c.topIndex = 0;
        drawChange(c);
        return 0;
    case LB_INSERTSTRING:
    case CB_INSERTSTRING: {
        if ((msg == LB_INSERTSTRING) != list) {
            return 0;
        }
        int at = Index(w);
        if (at == -1) {
            at = count;
        }
        if (at < 0 || at > count || !text) {
            return err;
        }
        c.items.insert(c.items.begin() + at, *text);
        // The selection stays with its row's text.
        if (c.selection >= at) {
            ++c.selection;
        }
        drawChange(c);
        return at;
    }
    case LB_GETSEL: {
        if (!list) {
            return 0;
        }
        int row = Index(w);
        if (row < 0 || row >= count) {
            return LB_ERR;
        }
        return row == c.selection ? 1 : 0;
    }
    case LB_SETCURSEL: {
        if (!list) {
            return 0;
        }
        int row = Index(w);
        if (row == -1) {
            if (c.selection != -1) {
                c.selection = -1;
                drawChange(c);
            }
            return LB_ERR; // documented: -1 clears the selection and still answers LB_ERR
        }
        if (row < 0 || row >= count) {
            return LB_ERR;
        }
        selectListRow(c, row);
        return 0;
    }
    case LB_GETTOPINDEX:
        return list ? c.topIndex : 0;
    case LB_SETTOPINDEX: {
        if (!list) {
            return 0;
        }
        const int row = Index(w);
        if (row < 0 || (row >= count && count > 0)) {
            return LB_ERR;
        }
        // A list scrolls no further than to show its last row at the bottom.
        c.topIndex = std::max(0, std::min(row, count - rows));
        drawChange(c);
        return 0;
    }
    case CB_SETCURSEL: {
        if (!combo) {
            return 0;
        }
        int row = Index(w);
        if (row < 0 || row >= count) {
            c.selection = -1;
            drawChange(c);
            return CB_ERR;
        }
        c.selection = row;
        drawChange(c);
        return row;
    }
    case LB_GETCURSEL:
        return list ? (c.selection < 0 ? LB_ERR : c.selection) : 0;
    case CB_GETCURSEL:
        return combo ? (c.selection < 0 ? CB_ERR : c.selection) : 0;
    case LB_GETCOUNT:
        return list ? count : 0;
    case CB_GETCOUNT:
        return combo ? count : 0;
    }
    return 0;
}

} // namespace qm::sim
