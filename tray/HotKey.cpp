#include "tray/HotKey.h"

namespace {
constexpr char kHotKeyEntry[] = "HotKey";
constexpr DWORD kModifiers = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;
} // namespace

DWORD ValidHotKey(DWORD stored) {
    const DWORD modifiers = stored >> 16, vk = stored & 0xFFFF;
    // Keys are 1 to 254; 1, 2 and 4 to 6 are mouse buttons, 0x10 to 0x12 and 0xA0 to 0xA5 the
    // modifiers themselves, 0x5B and 0x5C the Windows keys.
    const bool key = vk >= 3 && vk <= 0xFE && vk != 4 && vk != 5 && vk != 6 &&
                     (vk < VK_SHIFT || vk > VK_MENU) && vk != VK_LWIN && vk != VK_RWIN &&
                     (vk < 0xA0 || vk > 0xA5);
    return modifiers != 0 && (modifiers & ~kModifiers) == 0 && key ? stored : 0;
}

DWORD ReadHotKeySetting() {
    CProfileSection profile(*AfxGetApp(), "", FALSE);
    return ValidHotKey(profile.GetInt(kHotKeyEntry, 0));
}

CString HotKeyText(DWORD hotKey) {
    static const struct {
        DWORD bit;
        char name[7];
    } kNames[] = {
        {MOD_CONTROL, "Ctrl+"}, {MOD_ALT, "Alt+"}, {MOD_SHIFT, "Shift+"}, {MOD_WIN, "Win+"}};
    std::string text;
    for (const auto& modifier : kNames)
        if ((hotKey >> 16) & modifier.bit)
            text += modifier.name;
    // A key the layout has no name for (none that a keyboard has) shows as the modifiers alone.
    text += GetKeyNameText(hotKey & 0xFFFF).str();
    return text;
}
