#include "platform/win32/MenuIcons.h"

#include "platform/Platform.h"

namespace qm {
namespace {

// The room between an icon and the item's text: a quarter of the icon, so it grows with the
// DPI as the icon does.
int GapAfter(int width) {
    return width / 4 > 2 ? width / 4 : 2;
}

// The item's bitmap, from the data that SetMenuItemIcon put on it; null for an item of
// anyone else's.
HBITMAP IconOf(UINT type, ULONG_PTR data, BITMAP* info) {
    if (type != ODT_MENU || data == 0) {
        return nullptr;
    }
    // Room for an icon to come (SetMenuItemIcon): its size, and nothing to draw.
    if (data < Platform::kIconRoom) {
        info->bmWidth = info->bmHeight = static_cast<LONG>(data);
        return reinterpret_cast<HBITMAP>(data);
    }
    const auto bitmap = reinterpret_cast<HBITMAP>(data);
    if (GetObjectType(bitmap) != OBJ_BITMAP ||
        GetObjectW(bitmap, sizeof *info, info) != sizeof *info || info->bmBitsPixel != 32) {
        return nullptr;
    }
    return bitmap;
}

} // namespace

bool UnderWine() {
    static const bool wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

bool SetMenuItemIcon(HMENU menu, UINT id, HBITMAP bitmap, HMENU submenu) {
    const bool room =
        bitmap != nullptr && reinterpret_cast<ULONG_PTR>(bitmap) < Platform::kIconRoom;
    if (room && !UnderWine()) {
        return true; // the gutter has it
    }
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = submenu != nullptr ? MIIM_SUBMENU : MIIM_BITMAP | MIIM_DATA;
    info.hSubMenu = submenu;
    info.hbmpItem = bitmap != nullptr && UnderWine() ? HBMMENU_CALLBACK : bitmap;
    info.dwItemData = reinterpret_cast<ULONG_PTR>(bitmap);
    return SetMenuItemInfoW(menu, id, FALSE, &info) != FALSE;
}

bool MenuIconMessage(UINT msg, LPARAM l) {
    if (msg != WM_MEASUREITEM && msg != WM_DRAWITEM) {
        return false;
    }
    auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
    const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
    BITMAP info{};
    const bool measuring = msg == WM_MEASUREITEM;
    const HBITMAP bitmap = IconOf(measuring ? measure->CtlType : draw->CtlType,
                                  measuring ? measure->itemData : draw->itemData, &info);
    if (bitmap == nullptr) {
        return false;
    }
    if (measuring) {
        measure->itemWidth = static_cast<UINT>(info.bmWidth + GapAfter(info.bmWidth));
        measure->itemHeight = static_cast<UINT>(info.bmHeight);
        return true;
    }
    if (reinterpret_cast<ULONG_PTR>(bitmap) < Platform::kIconRoom) {
        return true;
    }
    // The cell is the room measured above, at the row's left; the icon sits at its left,
    // centred from top to bottom.
    const RECT& cell = draw->rcItem;
    const int x = cell.left;
    const int y = cell.top + (cell.bottom - cell.top - info.bmHeight) / 2;
    HDC source = CreateCompatibleDC(draw->hDC);
    if (source != nullptr) {
        const HGDIOBJ old = SelectObject(source, bitmap);
        const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        GdiAlphaBlend(draw->hDC, x, y, info.bmWidth, info.bmHeight, source, 0, 0, info.bmWidth,
                      info.bmHeight, blend);
        SelectObject(source, old);
        DeleteDC(source);
    }
    return true;
}

} // namespace qm
