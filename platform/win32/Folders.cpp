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

// Per sink, the first serial that still counts; the GUI thread's alone.
std::vector<std::pair<FolderSink*, std::uint64_t>> g_folderCutoffs;
std::uint64_t g_folderSerial = 1;

DWORD WINAPI ListMain(void* param) noexcept {
    auto* job = static_cast<FolderJob*>(param);
    WIN32_FIND_DATAW found;
    // The basic information only (no short names), fetched in large blocks: far fewer round
    // trips to a share.
    const HANDLE find = FindFirstFileExW(job->pattern.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 2 /* LARGE_FETCH */);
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
    for (const auto& cut : g_folderCutoffs) {
        stale = stale || (cut.first == job->sink && job->serial < cut.second);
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
    job->pattern = Widen(path);
    if (job->pattern.empty() || job->pattern.back() != L'\\') {
        job->pattern += L'\\';
    }
    job->pattern += L'*';
    job->limit = limit;
    job->sink = sink;
    job->ticket = ticket;
    job->serial = g_folderSerial++;
    job->window = static_cast<HWND>(icons_->Window());
    const HANDLE thread = job->window ? CreateThread(nullptr, kListStack, ListMain, job,
                                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                                      : nullptr;
    if (thread == nullptr) {
        // Told as a folder that could not be read, from the loop as any answer.
        job->items.clear();
        if (job->window == nullptr ||
            !PostMessageW(job->window, kFolderListed, 0, reinterpret_cast<LPARAM>(job))) {
            delete job;
        }
        return;
    }
    CloseHandle(thread);
}

void Win32Platform::CancelFolderLists(FolderSink* sink) {
    for (auto& cut : g_folderCutoffs) {
        if (cut.first == sink) {
            cut.second = g_folderSerial;
            return;
        }
    }
    g_folderCutoffs.emplace_back(sink, g_folderSerial);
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
