// Included first in every file of qmoor.exe (see platform/win32/CMakeLists.txt).
//
// libstdc++ declares its std::string and std::wstring as instantiated in the library, and the
// library's copies are built with exceptions: calling them links the exception run-time and the
// unwinder into the program. Its configuration offers a setting (-1) that keeps every other
// extern template but lets the program instantiate the two string classes itself, which then
// happens without exceptions like the rest of the program.
#pragma once

#include <bits/c++config.h>

#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE -1
