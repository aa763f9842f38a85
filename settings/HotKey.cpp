#include "settings/HotKey.h"

bool IsModifierKey(unsigned vk) {
    return (vk >= 0x10 && vk <= 0x12) || vk == 0x5B || vk == 0x5C || (vk >= 0xA0 && vk <= 0xA5);
}

bool IsExtendedKey(unsigned vk) {
    return (vk >= 0x21 && vk <= 0x28) || vk == 0x2D || vk == 0x2E || vk == 0x6F || vk == 0x90;
}

HotKeySetting HotKeyFromStored(DWORD stored) {
    const unsigned vk = stored & 0xFFFF, modifiers = stored >> 16;
    // 1, 2 and 4 to 6 are the mouse's buttons, no key of the keyboard (3 is Ctrl+Break's).
    const bool mouse = vk == 1 || vk == 2 || (vk >= 4 && vk <= 6);
    if (vk == 0 || vk > 0xFE || mouse || IsModifierKey(vk) || modifiers == 0 || modifiers > 0xF)
        return {};
    return {vk, modifiers};
}

DWORD StoredHotKey(const HotKeySetting& key) {
    return key.vk == 0 ? 0 : key.vk | key.modifiers << 16;
}

HotKeySetting ReadHotKeySetting(CProfileSection& profile) {
    return HotKeyFromStored(profile.GetInt(kHotKeyEntry, 0));
}

HotKeySetting ReadHotKeySetting() {
    CProfileSection profile(*AfxGetApp(), "", FALSE);
    return ReadHotKeySetting(profile);
}

CString HotKeyText(const HotKeySetting& key) {
    if (key.vk == 0)
        return CString();
    static const struct {
        unsigned bit;
        char name[7];
    } kNames[] = {{kHotKeyControl, "Ctrl+"},
                  {kHotKeyAlt, "Alt+"},
                  {kHotKeyShift, "Shift+"},
                  {kHotKeyWin, "Win+"}};
    std::string text;
    for (const auto& m : kNames)
        if (key.modifiers & m.bit)
            text += m.name;
    return CString(text + HotKeyName(key.vk).str());
}

CString HotKeyName(unsigned vk) {
    std::string name = AfxOs().KeyName(vk, IsExtendedKey(vk));
    if (name.empty()) {
        static const char kHex[] = "0123456789ABCDEF";
        name = "VK 0x";
        name += kHex[vk >> 4 & 0xF];
        name += kHex[vk & 0xF];
    }
    return CString(std::move(name));
}
