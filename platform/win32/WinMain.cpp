#include "platform/win32/WinApi.h"

#include "platform/Entry.h"
#include "platform/win32/Win32Platform.h"

// The process starts here; everything the program does happens inside QmMain. The show command
// is not passed on: the program decides for itself that its frame stays hidden.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    qm::Win32Platform platform;
    return qm::QmMain(platform);
}
