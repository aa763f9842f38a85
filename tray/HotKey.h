// The hotkey that opens the item menu from anywhere: the stored value "HotKey", a DWORD beside
// "AutoPropertyRun" in the program's profile (its registry key, or a portable copy's
// qmoor.ini), with the virtual-key code in the low word and RegisterHotKey's modifiers
// (MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN) in the high word. Absent or 0: no hotkey.
#pragma once

#include "framework/Afx.h"

// The stored value as a hotkey the view can register: 0 for none. A value with a modifier bit
// of no meaning, without a key, with a key that is itself a modifier or a mouse button, or
// without any modifier (a bare key would be taken from every program) is none.
DWORD ValidHotKey(DWORD stored);
// The stored hotkey, checked (ValidHotKey).
DWORD ReadHotKeySetting();
// The combination as the user reads it, "Ctrl+Alt+K": the modifiers in that order, then the
// key's name on the keyboard layout.
CString HotKeyText(DWORD hotKey);
