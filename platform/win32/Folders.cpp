// Folder listings, each read on a thread of its own: a share that does not answer holds up
// that thread alone. The thread posts its answer to the icon queue's message-only window,
// which hears it in every loop of the GUI thread, a menu's too; a thread held up by the
// system past the program's end goes with the process.
#include "platform/win32/WinApi.h"

#include "platform/win32/Win32Platform.h"

#include "platform/win32/IconWorker.h"
#include "platform/win32/Internal.h"
#include "platform/win32/SystemLibrary.h"

namespace qm {

namespace {

constexpr SIZE_T kListStack = 64 * 1024;

struct FolderJob {
    std::wstring pattern; // the folder's path with "\*"
    std::size_t limit = 0;
    FolderSink* sink = nullptr;
    std::uint64_t ticket = 0;
    std::uint64_t serial = 0;
    HWND window = nullptr;
    bool read = false;
    std::vector<FolderItem> items;
};

// Per sink, the first serial that still counts; the GUI thread's alone. The program has one
// sink; a fifth one would take the oldest one's place.
struct Cutoff {
    FolderSink* sink;
    std::uint64_t serial;
};
Cutoff g_folderCutoffs[4];
std::uint64_t g_folderSerial = 1;

DWORD WINAPI ListMain(void* param) noexcept {
    auto* job = static_cast<FolderJob*>(param);
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(job->pattern.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        job->read = true;
        do {
            const wchar_t* name = found.cFileName;
            if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) {
                continue;
            }
            if (job->items.size() >= job->limit) {
                break;
            }
            job->items.push_back({Narrow(name), found.dwFileAttributes});
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    if (!PostMessageW(job->window, kFolderListed, 0, reinterpret_cast<LPARAM>(job))) {
        delete job;
    }
    return 0;
}

} // namespace

void DeliverFolderList(LPARAM l) {
    auto* job = reinterpret_cast<FolderJob*>(l);
    bool stale = false;
    for (const Cutoff& cut : g_folderCutoffs) {
        stale = stale || (cut.sink == job->sink && job->serial < cut.serial);
    }
    if (!stale) {
        job->sink->OnFolderListed(job->ticket, job->read, job->items);
    }
    delete job;
}

void Win32Platform::ListFolder(const std::string& path, std::size_t limit, FolderSink* sink,
                               std::uint64_t ticket) {
    if (!icons_) {
        icons_ = std::make_unique<IconWorker>();
    }
    auto* job = new FolderJob;
    job->pattern = Widen(path + (!path.empty() && path.back() == '\\' ? "*" : "\\*"));
    job->limit = limit;
    job->sink = sink;
    job->ticket = ticket;
    job->serial = g_folderSerial++;
    job->window = static_cast<HWND>(icons_->Window());
    // Without a thread no answer comes, and the sink's time runs out.
    const HANDLE thread = job->window ? CreateThread(nullptr, kListStack, ListMain, job,
                                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                                      : nullptr;
    if (thread == nullptr) {
        delete job;
        return;
    }
    CloseHandle(thread);
}

void Win32Platform::AwaitFolderList(unsigned ms) {
    const HWND window = icons_ ? static_cast<HWND>(icons_->Window()) : nullptr;
    const DWORD start = GetTickCount();
    for (DWORD waited = 0; window != nullptr && waited < ms; waited = GetTickCount() - start) {
        MSG msg;
        if (PeekMessageW(&msg, window, kFolderListed, kFolderListed, PM_REMOVE)) {
            DeliverFolderList(msg.lParam);
            return;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - waited, QS_POSTMESSAGE);
    }
}

void Win32Platform::CancelFolderLists(FolderSink* sink) {
    Cutoff* slot = &g_folderCutoffs[0];
    for (Cutoff& cut : g_folderCutoffs) {
        if (cut.sink == sink || (cut.sink == nullptr && slot->sink != sink)) {
            slot = &cut;
        }
    }
    *slot = {sink, g_folderSerial};
}

int Win32Platform::CompareNamesLogically(const std::string& a, const std::string& b) {
    // shlwapi, loaded on the first comparison: Explorer's own order of names.
    static const auto logical = Proc<int(WINAPI*)(const wchar_t*, const wchar_t*)>(
        SystemLibrary(L"shlwapi.dll"), "StrCmpLogicalW");
    const std::wstring x = Widen(a), y = Widen(b);
    if (logical != nullptr) {
        return logical(x.c_str(), y.c_str());
    }
    return lstrcmpiW(x.c_str(), y.c_str());
}

} // namespace qm
