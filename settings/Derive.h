// The default display name and working folder of a program path.
//
// Both are pure functions of the path: they look at no file, and every path, the empty one
// included, has a result. Separators are found with CString's character-wise searches, so a
// byte that belongs to a multibyte character is never taken for a backslash, colon or dot.
// A file text "PATH" REST (entries/CommandText.h) is derived from its PATH.
#pragma once

#include "framework/CString.h"

// The file's name without its extension: the text after the last backslash (or, in a path
// without one, after the first colon), cut at its first dot.
CString DeriveName(const CString& path);

// The text in front of the last backslash. A path without a backslash but with a colon keeps
// everything up to and including the first colon, so "A:SETUP.EXE" gives "A:" just as
// "C:\SETUP.EXE" gives "C:". Otherwise the folder is empty.
CString DeriveFolder(const CString& path);
