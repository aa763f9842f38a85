// Program icons on menu items, drawn over the menu's own background.
//
// A 32-bit bitmap given to a menu item as its picture (MIIM_BITMAP) is blended by themed menus
// of Windows from Vista on, but copied as it is by Wine and by unthemed menus: black where
// the picture is transparent, and inverted on a highlighted row. So the item gets
// HBMMENU_CALLBACK in its place, with the bitmap as the item's data: the system leaves room
// for it as the menu's owner says (WM_MEASUREITEM) and then has the owner draw it
// (WM_DRAWITEM) over the row it has painted already, normal or highlighted. The owner is one
// of the backend's windows; its window procedure hands both messages here first. The text,
// the keyboard cues and the highlight stay the system's.
#pragma once

#include "platform/win32/WinApi.h"

namespace qm {

// The item with command `id` of `menu` shows `bitmap` (32-bit, premultiplied alpha) left of
// its text, or nothing for a null bitmap. The bitmap stays the caller's and must outlive the
// item or be taken off it first.
bool SetMenuItemIcon(HMENU menu, UINT id, HBITMAP bitmap);

// WM_MEASUREITEM and WM_DRAWITEM of a menu owner: true when the message was about an icon of
// SetMenuItemIcon's, which has been measured or drawn then; the message is answered TRUE.
bool MenuIconMessage(UINT msg, LPARAM l);

} // namespace qm
