// An entry's paths as the program reads and stores them.
//
// A file or folder text may name environment variables (%WINDIR%\notepad.exe); they are
// expanded where the path is used (the start, the icon, the derivations below) and stored as
// the user wrote them. Every copy sets %QUILLMOOR% to its own folder when it starts, and a
// portable copy stores a path that the user chose inside that folder through it, so that its
// list works wherever the folder is mounted.
#pragma once

#include "framework/CString.h"

// The folder of the running program file, without a backslash at its end ("E:" for a program
// at a drive's root): the value of %QUILLMOOR%.
CString ProgramFolder();

// The program path of a file text ("PATH" REST gives PATH) with its variables expanded: what
// the entry starts and shows the icon of.
CString ExpandedPath(const CString& file);
// The name of the program that the file text names once its variables are expanded.
CString DeriveEntryName(const CString& file);
// The working folder of the file text: the text in front of its path's last backslash as
// written, variables and all, when it expands to the folder of the expanded path; else that
// folder (a variable that names a whole path, %APP% for C:\Tools\app.exe, gives C:\Tools).
CString DeriveEntryFolder(const CString& file);

// `path` with `folder` in front of it (as file names compare, on whole components: the folder
// itself or the folder, a backslash and the rest) replaced by %QUILLMOOR%; otherwise `path`.
CString PathThroughProgramFolder(const CString& path, const CString& folder);
// A path that the user chose (参照, a drop) as an entry stores it: in a portable copy, one
// inside the copy's folder through %QUILLMOOR%; every other path, and any in an installed
// copy, as it is.
CString StoredChosenPath(const CString& path);
