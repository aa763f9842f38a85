#include "settings/Autostart.h"

namespace {

// What Windows starts at log-on: the values of this key under HKEY_CURRENT_USER for that user,
// those under HKEY_LOCAL_MACHINE for every user.
constexpr const char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// A pointer, not an array, so that it is the one text "Quillmoor" that the program has anyway.
constexpr const char* kRunValue = "Quillmoor";

// The program file a Run value starts: the text inside its leading pair of quotes, else the
// whole text.
CString CommandFile(const CString& command) {
    if (command.Find('"') != 0)
        return command;
    const CString rest = command.Right(command.GetLength() - 1);
    const int close = rest.Find('"');
    return close < 0 ? rest : rest.Left(close);
}

// Whether the open Run key holds our value, naming the program file `modulePath`.
bool NamesProgram(HKEY key, const CString& modulePath) {
    DWORD type = 0;
    CString command;
    if (RegQueryValueEx(key, kRunValue, nullptr, &type, &command) != ERROR_SUCCESS)
        return false;
    return (type == REG_SZ || type == REG_EXPAND_SZ) &&
           SameFileName(CommandFile(command), modulePath);
}

// Whether the installer's machine-wide value starts this program file already.
bool MachineStartsProgram(const CString& modulePath) {
    HKEY key = 0;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const bool names = NamesProgram(key, modulePath);
    RegCloseKey(key);
    return names;
}

} // namespace

CString AutostartCommand(const CString& modulePath) {
    if (modulePath.Find(' ') < 0)
        return modulePath;
    CString quoted("\"");
    quoted += modulePath;
    quoted += '"';
    return quoted;
}

bool AutostartChosen(CProfileSection& profile) {
    return profile.GetInt(kAutostartEntry, AfxGetApp()->UsesProfileFile() ? 0 : 1) != 0;
}

bool InstallerStartsProgram() {
    return MachineStartsProgram(GetModuleFileName());
}

void ApplyAutostart(bool on) {
    // Only ever the user's own Run key: a value in the machine-wide one would make every
    // user's log-on run whatever file lies where this one was started, in a folder that any
    // user might be able to write. Explorer's switch for the value (Task Manager's startup
    // list) lies elsewhere and is never touched, so a start turned off there stays off.
    // Silent by design: without the value the program still works, only not from log-on.
    const CString modulePath = GetModuleFileName();
    HKEY key = 0;
    if (!on || MachineStartsProgram(modulePath)) {
        // Turned off, the user's value naming this file goes. Else the installer's value starts
        // this file at every log-on already: a value of the user's naming the same file, left
        // by an earlier start, would start it a second time; it goes, and the program still
        // starts exactly as before, once. A value naming another copy is left as it is.
        if (RegOpenKeyEx(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
            ERROR_SUCCESS)
            return;
        if (NamesProgram(key, modulePath))
            RegDeleteValue(key, kRunValue);
        RegCloseKey(key);
        return;
    }
    const CString command = AutostartCommand(modulePath);
    DWORD disposition = 0;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_SET_VALUE, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return;
    RegSetValueEx(key, kRunValue, 0, REG_SZ,
                  reinterpret_cast<const unsigned char*>(command.GetString()),
                  static_cast<DWORD>(command.GetLength() + 1));
    RegCloseKey(key);
}
