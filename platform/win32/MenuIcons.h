// Program icons on menu items, drawn over the menu's own background.
//
// On Windows the icon is the item's own bitmap (MIIM_BITMAP): a 32-bit DIB section with
// premultiplied alpha, which the themed menus of Vista and later blend into the menu's gutter
// with their own margins, over the row or its highlight. The program draws nothing there: a
// menu that holds an owner-drawn item, a callback bitmap or a column break is drawn without
// the visual styles, in the classic look, and never dark.
//
// Wine draws no themed menus, and copies an item's bitmap as it is, alpha and all: black where
// the picture is transparent, and inverted on a highlighted row. There the item gets
// HBMMENU_CALLBACK instead, with the bitmap as its data: the system leaves room for it as the
// menu's owner says (WM_MEASUREITEM) and then has the owner draw it (WM_DRAWITEM) over the row
// it has painted already, normal or highlighted. The owner is one of the backend's windows;
// its window procedure hands both messages here first. Wine is told by the export that its
// ntdll has and Windows' lacks (wine_get_version).
#pragma once

#include "platform/win32/WinApi.h"

namespace qm {

// The item with command `id` of `menu` shows `bitmap` (32-bit, premultiplied alpha) left of
// its text, or nothing for a null bitmap. The bitmap stays the caller's and must outlive the
// item or be taken off it first.
// With `submenu`, the item opens that submenu instead, and keeps its bitmap.
bool SetMenuItemIcon(HMENU menu, UINT id, HBITMAP bitmap, HMENU submenu = nullptr);

// WM_MEASUREITEM and WM_DRAWITEM of a menu owner: true when the message was about an icon of
// SetMenuItemIcon's, which has been measured or drawn then; the message is answered TRUE.
bool MenuIconMessage(UINT msg, LPARAM l);

// Whether the program runs under Wine, whose menus need the owner's help: its ntdll has an
// export that Windows' lacks. Looked up once; the GUI thread's.
bool UnderWine();

} // namespace qm
