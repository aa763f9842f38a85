#include "platform/win32/WinApi.h"

#include "platform/win32/Win32Platform.h"

#include "platform/win32/Internal.h"
#include "platform/win32/IconWorker.h"
#include "platform/win32/SystemLibrary.h"

namespace qm {

// ---- DPI ----------------------------------------------------------------------------------

namespace {
// A metric at the DPI of the window: Windows 10 1607 and later know a DPI per window; before,
// there is the system's alone.
int MetricForWindow(HWND win, int metric) {
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    const auto dpiForWindow = Proc<UINT(WINAPI*)(HWND)>(user, "GetDpiForWindow");
    const auto metricForDpi = Proc<int(WINAPI*)(int, UINT)>(user, "GetSystemMetricsForDpi");
    if (dpiForWindow != nullptr && metricForDpi != nullptr) {
        const UINT dpi = dpiForWindow(win);
        if (dpi != 0) {
            return metricForDpi(metric, dpi);
        }
    }
    return GetSystemMetrics(metric);
}
} // namespace

int Win32Platform::SmallIconSize(WinId win) {
    return MetricForWindow(As<HWND>(win), SM_CXSMICON);
}

int Win32Platform::IconSize(WinId win) {
    return MetricForWindow(As<HWND>(win), SM_CXICON);
}

// ---- program icons ------------------------------------------------------------------------

void Win32Platform::FetchFileIcon(const std::string& path, int size, IconSink* sink,
                                  std::uint64_t ticket) {
    if (!icons_) {
        icons_ = std::make_unique<IconWorker>();
    }
    icons_->Fetch(Widen(path), size, sink, ticket);
}

void Win32Platform::ListFolder(const std::string& path, IconSink* sink, std::uint64_t ticket) {
    Win32Platform::FetchFileIcon(path, 0, sink, ticket);
}

void Win32Platform::AwaitBackground(unsigned ms, const bool& done) {
    if (icons_) {
        icons_->Await(ms, done);
    }
}

void Win32Platform::CancelFileIcons(IconSink* sink) {
    if (icons_) {
        icons_->Cancel(sink);
    }
}

void Win32Platform::DeleteBitmap(BitmapId bitmap) {
    if (bitmap != 0) {
        DeleteObject(As<HBITMAP>(bitmap));
    }
}

} // namespace qm
