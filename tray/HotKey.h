// The hotkey that opens the item menu from anywhere, as the view registers it: the stored value
// "HotKey" (settings/HotKey.h) as one DWORD, the virtual-key code in the low word and
// RegisterHotKey's modifiers in the high word; 0 for none.
#pragma once

#include "settings/HotKey.h"

// The stored value as a hotkey the view can register: 0 for none (HotKeyFromStored's rules).
inline DWORD ValidHotKey(DWORD stored) {
    return StoredHotKey(HotKeyFromStored(stored));
}
// The combination as the user reads it, "Ctrl+Alt+K".
inline CString HotKeyText(DWORD hotKey) {
    return HotKeyText(HotKeyFromStored(hotKey));
}
