#include "platform/win32/WinApi.h"

#include "platform/Entry.h"
#include "platform/win32/Win32Platform.h"

// The process starts here; everything the program does happens inside QmMain. The show command
// is not passed on: the program decides for itself that its frame stays hidden.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    qm::Win32Platform platform;
    return qm::QmMain(platform);
}

#include <cstdlib>

// The run-time library's default handler for an uncaught exception prints a demangled message
// to a standard error stream that a GUI program does not have, and brings a demangler and a
// printf along for it: a quarter of the program's size. Ending at once is all it can do here.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
} // namespace __gnu_cxx
