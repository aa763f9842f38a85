// The global hotkey that opens the item menu, as the profile keeps it ("HotKey"): the
// virtual-key code in the low word and RegisterHotKey's modifiers in the high word.
#pragma once

#include "framework/Afx.h"

// RegisterHotKey's modifier bits.
inline constexpr unsigned kHotKeyAlt = 0x1, kHotKeyControl = 0x2, kHotKeyShift = 0x4,
                          kHotKeyWin = 0x8;

// A combination: `vk` 0 is none.
struct HotKeySetting {
    unsigned vk = 0;
    unsigned modifiers = 0; // kHotKey* bits
};

// The combination a stored value names, or none for a value the program cannot use: absent or
// 0, a modifier bit it does not know, no key or a code beyond the keys, a mouse button, a key that
// is only a modifier (Shift, Ctrl, Alt, a Windows key), and a key without any modifier, which would
// take that key away from every program.
HotKeySetting HotKeyFromStored(DWORD stored);
DWORD StoredHotKey(const HotKeySetting& key); // 0 for none
// Whether `vk` is a modifier of its own (Shift, Ctrl, Alt, the Windows keys, left or right).
bool IsModifierKey(unsigned vk);
// Whether the keyboard sends `vk` as a key of the extended set, apart from the keypad's key of
// the same code: the arrows, Insert, Delete, Home, End, Page Up and Down, divide, Num Lock.
bool IsExtendedKey(unsigned vk);
// The stored combination, read from the profile (an open section, or one opened for it).
HotKeySetting ReadHotKeySetting(CProfileSection& profile);
HotKeySetting ReadHotKeySetting();
// The combination for messages: "Ctrl+Alt+K", the modifiers in the order Ctrl, Alt, Shift,
// Win and the key's name as the keyboard layout gives it ("VK 0xNN" where it gives none);
// empty for none.
CString HotKeyText(const HotKeySetting& key);
CString HotKeyName(unsigned vk); // the key's part of that

inline constexpr char kHotKeyEntry[] = "HotKey";
