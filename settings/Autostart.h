// The start at log-on: the user's own Run value, the installer's for every user, and the
// user's choice stored beside the other options.
#pragma once

#include "framework/Afx.h"

// The value that makes Windows start the program at log-on: the full path of the running
// program, quoted when it holds a blank so no other program can stand in for a prefix of it.
CString AutostartCommand(const CString& modulePath);

// The start with Windows that the user chose, stored as "Autostart" beside "AutoPropertyRun":
// nonzero is on. Absent, it is on for the registry's profile, as the program has always
// started with Windows, and off for a portable copy's qmoor.ini, which wrote no Run value.
// A store that cannot be read gives that default too; a start then writes nothing.
inline constexpr char kAutostartEntry[] = "Autostart";
bool AutostartChosen(CProfileSection& profile);
// Whether the installer's machine-wide Run value starts the program file that runs: it then
// starts at every user's log-on whatever this user chose.
bool InstallerStartsProgram();
// The user's own Run value as chosen: on, written to name the program that runs (none while
// the installer's value starts it, and one of the user's naming it is taken away); off, taken
// away when it names this program file. A value naming another copy is left as it is. Silent:
// without the value the program still works, only not from log-on.
void ApplyAutostart(bool on);
