#include "platform/win32/WinApi.h"

#include "platform/win32/Win32Platform.h"

#include "platform/win32/Internal.h"
#include "platform/win32/IconWorker.h"
#include "platform/win32/Marks.h"

namespace qm {

// ---- construction -------------------------------------------------------------------------

// Nothing is loaded or set up here beyond what every start needs; see the helpers in Internal.h.
Win32Platform::Win32Platform() {
    StartMarks();
    LoadShell();
}

Win32Platform::~Win32Platform() {
    icons_.reset();
    if (instanceRecord_ != nullptr) {
        UnmapViewOfFile(instanceRecord_);
    }
    if (instance_ != nullptr) {
        CloseHandle(instance_);
    }
    for (const auto& sized : sizedIcons_) {
        DestroyIcon(As<HICON>(std::get<2>(sized)));
    }
    if (comReady_) {
        // Loaded by EnsureCom (Com) and kept, so the handle is only looked up here.
        Proc<decltype(&CoUninitialize)>(GetModuleHandleW(L"ole32.dll"), "CoUninitialize")();
    }
}

void Win32Platform::EnsureCom() {
    if (comTried_) {
        return;
    }
    comTried_ = true;
    // The shell may hand a ShellExecute to COM extensions, and the file dialog hosts the
    // shell's namespace: both want a single-threaded apartment on the GUI thread. Once set
    // up it stays until the platform goes, since later calls come from the same thread.
    const auto init = Proc<decltype(&CoInitializeEx)>(Com(), "CoInitializeEx");
    if (init == nullptr) {
        return;
    }
    const HRESULT hr = init(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    comReady_ = SUCCEEDED(hr);
}

} // namespace qm
