// An entry's file text read as a command line.
//
// A Windows path never holds a double quote, so a file text that begins with one cannot name a
// file: "PATH" REST names the program PATH and hands it REST as its parameters, as a shortcut's
// target or a Run value is read. Every other text is a file name, used whole.
#pragma once

#include "framework/CString.h"

struct CommandText {
    CString file;   // what the shell starts
    CString params; // its parameters; empty for none
};

// `"PATH" REST` (PATH not empty, the quote closed, then blanks or the end) gives PATH and REST
// without the blanks in front of it; any other text is the file itself, with no parameters.
CommandText SplitCommandText(const CString& text);
