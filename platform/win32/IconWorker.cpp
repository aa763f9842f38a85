#include "platform/win32/WinApi.h"

#include "platform/win32/IconWorker.h"

#include "platform/IconPaths.h"
#include "platform/win32/Internal.h"
#include "platform/win32/Marks.h"
#include "platform/win32/SystemLibrary.h"

#include <algorithm>
#include <cstring>

namespace qm {

// Nothing the worker thread runs may reach a function-local static: such statics are guarded
// for one thread only, so a first use racing the GUI thread would be undefined. The worker's
// code is therefore this file's WorkerMain and the plain functions it calls, which use only
// the state handed to them (Shared) and locals; it loads ole32 by itself instead of going
// through the backend's lazily loaded modules, and converts no texts (paths arrive in UTF-16).

namespace {

constexpr wchar_t kWakeClass[] = L"QuillmoorIconQueue";
constexpr UINT kIconsReady = WM_APP + 1;
constexpr UINT kLocalTurn = WM_APP + 2;
constexpr DWORD kDriveCacheMs = 1000;
// How long the exit waits for a worker that is still asking the shell.
constexpr DWORD kStopWaitMs = 1000;
// The worker's stack: the shell's icon calls want far less than the default megabyte, and
// Wine commits a thread's whole stack.
constexpr SIZE_T kWorkerStack = 256 * 1024;

// Drops the jobs of `sink` and the bitmaps of those that are done; the others stay, in their
// order. (A plain loop: std::remove_if, its predicate out of line, was three times the code.)
void DropJobsOf(std::vector<IconJob>& jobs, IconSink* sink) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].sink != sink) {
            if (kept != i) {
                jobs[kept] = std::move(jobs[i]);
            }
            ++kept;
        } else if (jobs[i].bitmap != nullptr) {
            DeleteObject(jobs[i].bitmap);
        }
    }
    jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(kept), jobs.end());
}

// Deletes the bitmaps of the answers, which then go with the vector. Inlined: smaller than
// the call, with its unwind entry.
[[gnu::always_inline]] inline void FreeAll(const std::vector<IconJob>& done) {
    for (const IconJob& d : done) {
        if (d.bitmap != nullptr) {
            DeleteObject(d.bitmap);
        }
    }
}

// Two paths alike as file names, case ignored as the file system ignores it.
bool SameFileName(const wchar_t* a, const wchar_t* b) {
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// The size of the icon image that a bitmap of `size` pixels is made from: the image of that
// very size where icons commonly carry one, otherwise the next common size above it. Asked for
// a size an icon has no image of, the system scales the nearest one by dropping rows and
// columns (Wine's program icons have 16, 32 and 48 pixels: at 24 a third of the picture goes
// missing); IconBitmap scales down by averaging instead.
int SourceSize(int size) {
    for (int common : {16, 32, 48, 64}) {
        if (size <= common) {
            return common;
        }
    }
    return 256;
}

// The layout of `width` by `height` pixels of 32 bits each, top-down.
BITMAPINFO TopDown32(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// The pixels of one of an icon's bitmaps, 32 bits each, top-down, into `out`.
bool ReadPixels(HDC dc, HBITMAP bitmap, int width, int height, std::uint32_t* out) {
    BITMAPINFO info = TopDown32(width, height);
    return GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out, &info, DIB_RGB_COLORS) ==
           height;
}

// A 32-bit top-down DIB section of `size` pixels square made of `pixels` (premultiplied,
// `width` by `height`): each of its pixels is the average of the source pixels under it,
// weighted by how much of each it covers. The themed menus of Windows blend an item's bitmap
// by its alpha when it is such a section (MenuIcons.h).
HBITMAP ScaledBitmap(const std::uint32_t* pixels, int width, int height, int size) {
    const BITMAPINFO info = TopDown32(size, size);
    void* bits = nullptr;
    const HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section == nullptr) {
        return nullptr;
    }
    auto* out = static_cast<std::uint32_t*>(bits);
    // Positions in units of 1/size of a source pixel: target pixel x spans [x * width,
    // (x + 1) * width), source pixel s spans [s * size, (s + 1) * size).
    // The sums are at most 255 times the area, which fits 32 bits up to 4,096 by 4,096 source
    // pixels; the source is an image of SourceSize, 256 at the most.
    const std::uint32_t total =
        static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height);
    for (int y = 0; y < size; ++y) {
        const int y0 = y * height;
        const int y1 = y0 + height;
        for (int x = 0; x < size; ++x) {
            const int x0 = x * width;
            const int x1 = x0 + width;
            std::uint32_t sum[4] = {};
            for (int sy = y0 / size; sy * size < y1; ++sy) {
                const int wy = std::min(y1, (sy + 1) * size) - std::max(y0, sy * size);
                for (int sx = x0 / size; sx * size < x1; ++sx) {
                    const int wx = std::min(x1, (sx + 1) * size) - std::max(x0, sx * size);
                    const std::uint32_t p = pixels[static_cast<std::size_t>(sy) * width + sx];
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += ((p >> (8 * c)) & 0xFFu) * static_cast<std::uint32_t>(wx * wy);
                    }
                }
            }
            std::uint32_t value = 0;
            for (int c = 0; c < 4; ++c) {
                value |= (sum[c] + total / 2) / total << (8 * c);
            }
            *out++ = value; // row by row, as the section lies
        }
    }
    return section;
}

// The icon as a 32-bit bitmap of `size` pixels square with premultiplied alpha, which a
// menu blends over its row. The icon's own pixels are read, not drawn: an icon
// with an alpha channel keeps it, its colours multiplied by it; an icon without one (the
// alpha bytes all 0) is opaque where its mask is black and fully transparent elsewhere. A
// picture of another size is then scaled by averaging the premultiplied pixels over each
// target pixel's area, so that edges stay whole and colours never leak out of transparent
// parts.
HBITMAP IconBitmap(HICON icon, int size) {
    ICONINFO parts{};
    if (size <= 0 || !GetIconInfo(icon, &parts)) {
        return nullptr;
    }
    HBITMAP bitmap = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAP mask{};
    if (dc != nullptr && GetObjectW(parts.hbmMask, sizeof mask, &mask) == sizeof mask) {
        // A monochrome icon has no colour bitmap: its mask holds the AND half over the XOR half.
        const int width = mask.bmWidth;
        const int height = parts.hbmColor != nullptr ? mask.bmHeight : mask.bmHeight / 2;
        const std::size_t count = static_cast<std::size_t>(width) * height;
        const std::size_t maskCount = static_cast<std::size_t>(width) * mask.bmHeight;
        // The mask's pixels, then the colour bitmap's. The colour bitmap's or the XOR half's
        // are made premultiplied in place.
        const std::size_t colourAt = parts.hbmColor != nullptr ? maskCount : count;
        std::vector<std::uint32_t> buffer(
            width > 0 && height > 0 ? maskCount + (parts.hbmColor != nullptr ? count : 0) : 0);
        const bool read = !buffer.empty() &&
                          ReadPixels(dc, parts.hbmMask, width, mask.bmHeight, buffer.data()) &&
                          (parts.hbmColor == nullptr ||
                           ReadPixels(dc, parts.hbmColor, width, height, buffer.data() + colourAt));
        if (read) {
            const std::uint32_t* const andMask = buffer.data();
            std::uint32_t* const pixels = buffer.data() + colourAt;
            // A plain loop: std::any_of unrolls its search four times.
            std::uint32_t alphas = 0;
            for (std::size_t i = 0; parts.hbmColor != nullptr && i < count; ++i) {
                alphas |= pixels[i];
            }
            const bool hasAlpha = (alphas >> 24) != 0;
            for (std::size_t i = 0; i < count; ++i) {
                std::uint32_t p = pixels[i];
                const std::uint32_t a = hasAlpha                        ? p >> 24
                                        : (andMask[i] & 0xFFFFFFu) == 0 ? 255
                                                                        : 0;
                std::uint32_t out = a << 24;
                for (int shift = 0; shift < 24; shift += 8) {
                    out |= (((p >> shift) & 0xFFu) * a + 127) / 255 << shift;
                }
                pixels[i] = out;
            }
            bitmap = ScaledBitmap(pixels, width, height, size);
        }
    }
    if (dc != nullptr) {
        DeleteDC(dc);
    }
    DeleteObject(parts.hbmMask);
    if (parts.hbmColor != nullptr) {
        DeleteObject(parts.hbmColor);
    }
    return bitmap;
}

// The icon of a file at `size` pixels, from the file that holds it: from the image of
// SourceSize(size), which IconBitmap scales to `size`.
HICON ExtractAt(const wchar_t* file, int index, int size) {
    HICON icon = nullptr;
    UINT id = 0;
    const int source = SourceSize(size);
    if (PrivateExtractIconsW(file, index, source, source, &icon, &id, 1, 0) != 1) {
        return nullptr;
    }
    return icon;
}

// The shell's own icon for a kind of item (a folder, a program, a file of no known type), by
// where it is stored.
HICON StockIcon(SHSTOCKICONID kind, int size) {
    const auto stock = Shell().getStockIconInfo;
    SHSTOCKICONINFO info{};
    info.cbSize = sizeof info;
    if (stock == nullptr || FAILED(stock(kind, SHGSI_ICONLOCATION, &info))) {
        return nullptr;
    }
    return ExtractAt(info.szPath, info.iIcon, size);
}

// The icon Explorer shows for the path, at `size`. The shell names the file and index of the
// icon (following a shortcut to its target's icon and a document to its program's; for a path
// that does not exist, the generic icon of the path's kind, without touching the file system
// again), and the icon is taken from there at the size asked, from its own image of that size
// where it has one. The shell is never asked for the icon itself: that builds its image lists
// for every size up to 256 pixels, more than ten megabytes that a tray menu of sixteen-pixel
// icons has no use for. A file without an icon of its own gets the shell's icon of its kind.
// `apartment`, when given, is called before the shell is asked: the GUI thread sets up its
// apartment only when a path needs the shell (a program's own icon does not).
HBITMAP FileIconBitmap(const std::wstring& path, int size, IconWorker* apartment, bool* isFolder) {
    const DWORD found = GetFileAttributesW(path.c_str());
    const bool folder = found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) != 0;
    *isFolder = folder;
    DWORD attributes = 0;
    UINT missing = 0;
    if (found == INVALID_FILE_ATTRIBUTES) {
        missing = SHGFI_USEFILEATTRIBUTES;
        attributes = FILE_ATTRIBUTE_NORMAL;
    }
    const bool program = path.size() > 4 && SameFileName(path.c_str() + path.size() - 4, L".exe");
    // A program's first icon is the one Explorer shows for it; asking the file itself first
    // also gets it where the shell names only its generic one (Wine does).
    HICON icon = program && missing == 0 ? ExtractAt(path.c_str(), 0, size) : nullptr;
    SHFILEINFOW info{};
    if (icon == nullptr && apartment != nullptr) {
        apartment->EnsureApartment();
    }
    if (icon == nullptr &&
        Shell().getFileInfo(path.c_str(), attributes, &info, sizeof info,
                            SHGFI_ICONLOCATION | missing) != 0 &&
        info.szDisplayName[0] != L'\0') {
        icon = ExtractAt(info.szDisplayName, info.iIcon, size);
    }
    if (icon == nullptr) {
        icon = StockIcon(folder ? SIID_FOLDER : program ? SIID_APPLICATION : SIID_DOCNOASSOC, size);
    }
    if (icon == nullptr) {
        return nullptr;
    }
    HBITMAP bitmap = IconBitmap(icon, size);
    DestroyIcon(icon);
    return bitmap;
}

// Explorer's order of names, folders first: shlwapi's, which every Windows since XP has.
int(WINAPI* g_logical)(const wchar_t*, const wchar_t*) = nullptr;
int CompareListed(const void* a, const void* b) {
    const wchar_t* x = *static_cast<const wchar_t* const*>(a);
    const wchar_t* y = *static_cast<const wchar_t* const*>(b);
    if (*x != *y) {
        return *x == L'/' ? -1 : 1;
    }
    return g_logical(x + 1, y + 1);
}

// A folder's names as IconSink::OnFolderListed has them, in place of its path: "." and "..",
// hidden and system ones left out, at most kListLimit of them.
constexpr std::size_t kListLimit = 4096;
void ListFolderInto(IconJob& job) {
    std::wstring& path = job.path;
    if (path.empty() || path.back() != L'\\') {
        path += L'\\';
    }
    path += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(path.c_str(), &found);
    job.folder = find != INVALID_HANDLE_VALUE;
    path.clear();
    if (!job.folder) {
        return;
    }
    // Each name as it is passed on, '/' or ' ' first, one after the other; then in order.
    std::wstring names;
    std::size_t count = 0;
    do {
        const wchar_t* name = found.cFileName;
        const bool dots = name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
        if (!dots &&
            (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0) {
            names += found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? L'/' : L' ';
            names.append(name, wcslen(name) + 1);
            ++count;
        }
    } while (count < kListLimit && FindNextFileW(find, &found));
    FindClose(find);
    // As numbers: the program's one kind of vector of words.
    std::vector<std::uintptr_t> order;
    for (const wchar_t* name = names.c_str(); count-- > 0; name += wcslen(name) + 1) {
        order.push_back(reinterpret_cast<std::uintptr_t>(name));
    }
    // Looked up by the first listing; any worker that races it stores the same address.
    if (g_logical == nullptr) {
        g_logical = Proc<int(WINAPI*)(const wchar_t*, const wchar_t*)>(
            SystemLibrary(L"shlwapi.dll"), "StrCmpLogicalW");
    }
    if (g_logical != nullptr) {
        qsort(order.data(), order.size(), sizeof(order[0]), CompareListed);
    }
    for (const std::uintptr_t at : order) {
        const wchar_t* name = reinterpret_cast<const wchar_t*>(at);
        path.append(name, wcslen(name) + 1);
    }
}

} // namespace

// What the GUI thread and the worker share, guarded by `lock`. Each side holds a reference;
// the last one to let go frees it, so a worker that the shell holds up past the program's
// exit still finds its state.
struct IconWorker::Shared {
    CRITICAL_SECTION lock;
    HANDLE wake = nullptr;     // auto-reset: a job was queued, or stop was set
    std::vector<IconJob> jobs; // in the order asked for
    std::vector<IconJob> done; // with their answers
    HWND window = nullptr;     // where the worker posts kIconsReady; null once the GUI has gone
    std::wstring current;      // the path the worker is asking the shell for now
    bool stop = false;
    LONG refs = 2;

    Shared() { InitializeCriticalSection(&lock); }
    ~Shared() {
        FreeAll(done);
        if (wake != nullptr) {
            CloseHandle(wake);
        }
        DeleteCriticalSection(&lock);
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    // Inlined into the worker and StopLane: smaller than the call.
    [[gnu::always_inline]] void Release() {
        if (InterlockedDecrement(&refs) == 0) {
            delete this;
        }
    }
};

namespace {

// Waits for the wake event, meanwhile dispatching what COM and the shell post to this
// thread's own hidden windows, as a single-threaded apartment must.
void WaitForWork(HANDLE wake) {
    for (;;) {
        const DWORD rc = MsgWaitForMultipleObjects(1, &wake, FALSE, INFINITE, QS_ALLINPUT);
        if (rc != WAIT_OBJECT_0 + 1) {
            return;
        }
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

DWORD WINAPI WorkerMain(void* param) noexcept {
    auto* shared = static_cast<IconWorker::Shared*>(param);
    // ole32 is loaded here rather than at start-up; the shell wants an apartment for its
    // extensions and shortcuts.
    const HMODULE ole = SystemLibrary(L"ole32.dll");
    const auto init = Proc<decltype(&CoInitializeEx)>(ole, "CoInitializeEx");
    const auto uninit = Proc<decltype(&CoUninitialize)>(ole, "CoUninitialize");
    const bool apartment =
        init != nullptr &&
        SUCCEEDED(init(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    for (;;) {
        IconJob job;
        EnterCriticalSection(&shared->lock);
        const bool stop = shared->stop;
        const bool idle = shared->jobs.empty();
        if (!stop && !idle) {
            job = std::move(shared->jobs.front());
            shared->jobs.erase(shared->jobs.begin());
            shared->current = job.path;
        }
        LeaveCriticalSection(&shared->lock);
        if (stop) {
            break;
        }
        if (idle) {
            WaitForWork(shared->wake);
            continue;
        }
        if (job.size != 0) {
            job.bitmap = FileIconBitmap(job.path, job.size, nullptr, &job.folder);
        } else {
            ListFolderInto(job);
        }
        EnterCriticalSection(&shared->lock);
        // One wake-up per batch: the GUI thread takes everything that is done at once.
        const bool first = shared->done.empty();
        shared->done.push_back(std::move(job));
        shared->current.clear();
        const HWND window = shared->window;
        LeaveCriticalSection(&shared->lock);
        if (first && window != nullptr) {
            PostMessageW(window, kIconsReady, 0, 0);
        }
    }
    if (apartment) {
        uninit();
    }
    if (ole != nullptr) {
        FreeLibrary(ole);
    }
    shared->Release();
    return 0;
}

LRESULT CALLBACK WakeProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) noexcept {
    if (msg == kIconsReady || msg == kLocalTurn) {
        if (auto* worker = reinterpret_cast<IconWorker*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
            if (msg == kIconsReady) {
                worker->Deliver();
            } else {
                worker->Turn();
            }
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, w, l);
}

// The one worker whose turns the thread's timer gives; the program has one.
IconWorker* g_turns = nullptr;

void CALLBACK TurnTimer(HWND, UINT, UINT_PTR, DWORD) noexcept {
    if (g_turns != nullptr) {
        g_turns->Turn();
    }
}

} // namespace

bool IconWorker::StartWindow() {
    if (wakeWindow_ != nullptr) {
        return true;
    }
    const HINSTANCE exe = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WakeProc;
    wc.hInstance = exe;
    wc.lpszClassName = kWakeClass;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }
    // A message-only window: it hears the workers' wake-ups in every message loop of the GUI
    // thread, the modal ones of menus and dialogs included.
    const HWND window =
        CreateWindowExW(0, kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, exe, nullptr);
    if (window == nullptr) {
        return false;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    wakeWindow_ = window;
    return true;
}

bool IconWorker::StartLane(Lane& lane) {
    if (lane.shared != nullptr) {
        return true;
    }
    if (failed_ || !StartWindow()) {
        failed_ = true;
        return false;
    }
    auto* shared = new Shared;
    shared->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    shared->window = static_cast<HWND>(wakeWindow_);
    HANDLE thread = shared->wake ? CreateThread(nullptr, kWorkerStack, WorkerMain, shared,
                                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)
                                 : nullptr;
    if (thread == nullptr) {
        delete shared;
        return false;
    }
    // Below the GUI thread: on a busy machine the icons wait, the clicks do not.
    SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
    lane.shared = shared;
    lane.thread = thread;
    return true;
}

void IconWorker::StopLane(Lane& lane) {
    Shared* shared = lane.shared;
    if (shared == nullptr) {
        return;
    }
    std::vector<IconJob> jobs, left;
    EnterCriticalSection(&shared->lock);
    shared->stop = true;
    jobs.swap(shared->jobs);
    shared->window = nullptr;
    left.swap(shared->done);
    LeaveCriticalSection(&shared->lock);
    FreeAll(left);
    SetEvent(shared->wake);
    // The last icon the worker finished before it saw the stop goes with the shared state:
    // this Release frees it once the worker has ended, a worker still held up its own.
    WaitFor(static_cast<HANDLE>(lane.thread), kStopWaitMs);
    CloseHandle(static_cast<HANDLE>(lane.thread));
    shared->Release();
    lane = Lane{};
}

IconWorker::~IconWorker() {
    // The blocking lanes first: a worker held up by the shell costs each its wait.
    for (Lane& lane : blocking_) {
        StopLane(lane);
    }
    KillTimer(nullptr, timer_); // none when 0
    g_turns = nullptr;
    if (wakeWindow_ != nullptr) {
        DestroyWindow(static_cast<HWND>(wakeWindow_));
    }
    // ole32 stays loaded: the backend keeps it for the life of the process anyway.
    if (apartment_) {
        Proc<decltype(&CoUninitialize)>(static_cast<HMODULE>(ole_), "CoUninitialize")();
    }
}

IconWorker::Lane* IconWorker::LaneFor(const std::wstring& path) {
    Lane* same = nullptr;
    Lane* idle = nullptr;
    Lane* least = nullptr;
    Lane* next = nullptr; // the first lane not started yet
    std::size_t leastJobs = 0;
    for (Lane& lane : blocking_) {
        if (lane.shared == nullptr) {
            next = &lane;
            break; // the lanes are started in order
        }
        EnterCriticalSection(&lane.shared->lock);
        const auto& jobs = lane.shared->jobs;
        // A plain loop: std::any_of unrolls its search four times.
        bool has = SameFileName(lane.shared->current.c_str(), path.c_str());
        for (auto j = jobs.begin(); !has && j != jobs.end(); ++j) {
            has = SameFileName(j->path.c_str(), path.c_str());
        }
        const bool free = lane.shared->current.empty() && jobs.empty();
        const std::size_t load = jobs.size() + (lane.shared->current.empty() ? 0 : 1);
        LeaveCriticalSection(&lane.shared->lock);
        if (has && same == nullptr) {
            same = &lane;
        }
        if (free && idle == nullptr) {
            idle = &lane;
        }
        if (least == nullptr || load < leastJobs) {
            least = &lane;
            leastJobs = load;
        }
    }
    if (same != nullptr) {
        return same;
    }
    if (idle != nullptr) {
        return idle;
    }
    if (next != nullptr && StartLane(*next)) {
        return next;
    }
    return least;
}

void IconWorker::Fetch(std::wstring path, int size, IconSink* sink, std::uint64_t ticket) {
    // The last drive's type, asked again after a second: the system takes its time over the
    // answer, and a menu's files mostly lie on one drive.
    const bool mayBlock = size == 0 || IconMayBlock(path, [this](wchar_t drive) {
                              const DWORD now = GetTickCount();
                              if (drive != lastDrive_ || now - driveAt_ > kDriveCacheMs) {
                                  const wchar_t root[] = {drive, L':', L'\\', 0};
                                  const UINT type = GetDriveTypeW(root);
                                  driveLocal_ = type == DRIVE_FIXED || type == DRIVE_RAMDISK;
                                  lastDrive_ = drive;
                                  driveAt_ = now;
                              }
                              return driveLocal_;
                          });
    if (!mayBlock) {
        const bool first = local_.empty() && !inTurn_;
        local_.push_back({std::move(path), size, sink, ticket, nextSerial_++});
        ScheduleTurn(first);
        return;
    }
    // A listing's answer comes through the window.
    Lane* lane = size != 0 || StartWindow() ? LaneFor(path) : nullptr;
    if (lane == nullptr) {
        return;
    }
    EnterCriticalSection(&lane->shared->lock);
    lane->shared->jobs.push_back({std::move(path), size, sink, ticket, nextSerial_++});
    LeaveCriticalSection(&lane->shared->lock);
    SetEvent(lane->shared->wake);
}

void IconWorker::Await(unsigned ms, const bool& done) {
    const DWORD start = GetTickCount();
    for (DWORD waited = 0; !done && waited < ms; waited = GetTickCount() - start) {
        MSG msg;
        if (PeekMessageW(&msg, static_cast<HWND>(wakeWindow_), kIconsReady, kIconsReady,
                         PM_REMOVE)) {
            Deliver();
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - waited, QS_POSTMESSAGE);
        }
    }
}

void IconWorker::Cancel(IconSink* sink) {
    // The sink's own cut-off, else a free one (the program has two sinks).
    Cutoff* slot = nullptr;
    for (Cutoff& c : cutoffs_) {
        if (c.sink == sink || (c.sink == nullptr && slot == nullptr)) {
            slot = &c;
        }
    }
    if (slot != nullptr) {
        *slot = {sink, nextSerial_};
    }
    DropJobsOf(local_, sink);
    // The job a worker is on now comes back later, and is dropped then (Stale).
    for (Lane& lane : blocking_) {
        if (lane.shared != nullptr) {
            EnterCriticalSection(&lane.shared->lock);
            DropJobsOf(lane.shared->jobs, sink);
            DropJobsOf(lane.shared->done, sink);
            LeaveCriticalSection(&lane.shared->lock);
        }
    }
}

bool IconWorker::Stale(IconSink* sink, std::uint64_t serial) const {
    for (const Cutoff& c : cutoffs_) {
        if (c.sink == sink) {
            return serial < c.serial;
        }
    }
    return false;
}

void IconWorker::Deliver() {
    std::vector<IconJob> ready;
    auto take = [&](Lane& lane) {
        if (lane.shared == nullptr) {
            return;
        }
        EnterCriticalSection(&lane.shared->lock);
        for (IconJob& d : lane.shared->done) {
            ready.push_back(std::move(d));
        }
        lane.shared->done.clear();
        LeaveCriticalSection(&lane.shared->lock);
    };
    for (Lane& lane : blocking_) {
        take(lane);
    }
    for (IconJob& d : ready) {
        // Checked for each one: a sink may cancel from inside its own answer.
        if (Stale(d.sink, d.serial)) {
            if (d.bitmap != nullptr) {
                DeleteObject(d.bitmap);
            }
            continue;
        }
        if (d.size == 0) {
            d.sink->OnFolderListed(d.ticket, d.folder, Narrow(d.path));
        } else {
            d.sink->OnFileIcon(d.ticket, reinterpret_cast<BitmapId>(d.bitmap), d.folder);
        }
    }
}

void IconWorker::EnsureApartment() {
    if (apartmentTried_) {
        return;
    }
    apartmentTried_ = true;
    ole_ = SystemLibrary(L"ole32.dll");
    const auto init = Proc<decltype(&CoInitializeEx)>(static_cast<HMODULE>(ole_), "CoInitializeEx");
    apartment_ = init != nullptr &&
                 SUCCEEDED(init(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

void IconWorker::ScheduleTurn(bool first) {
    if (turnDue_ || inTurn_ || local_.empty()) {
        return;
    }
    turnDue_ = true;
    // A posted message comes before input and painting, so a chain of posted turns would keep
    // a click or a menu's drawing waiting until the last icon; when they wait, the turn is a
    // timer's, which comes after them. So is the first turn of a run: whatever the program
    // and the user are doing then (the start, the sheet's OK) is done before the icons begin,
    // and the program's start has its thread idle before the first icon.
    // (QS_INPUT would add the touch and pen bits, which Windows 7 refuses.)
    if (!first && wakeWindow_ != nullptr &&
        HIWORD(GetQueueStatus(QS_MOUSE | QS_KEY | QS_PAINT)) == 0 &&
        PostMessageW(static_cast<HWND>(wakeWindow_), kLocalTurn, 0, 0)) {
        return;
    }
    // A timer of the thread's: every message loop on it dispatches it, the modal ones too.
    g_turns = this;
    timer_ = SetTimer(nullptr, timer_, USER_TIMER_MINIMUM, TurnTimer);
}

void IconWorker::Turn() {
    KillTimer(nullptr, timer_); // none when 0
    timer_ = 0;
    turnDue_ = false;
    // The window for the turns after this one: not needed before the first icon.
    StartWindow();
    // The shell may dispatch what is sent to this thread while it works, a nested turn too:
    // that one leaves the job to this one.
    if (inTurn_ || local_.empty()) {
        return;
    }
    const IconJob job = std::move(local_.front());
    local_.erase(local_.begin());
    inTurn_ = true;
    bool folder = false;
    const HBITMAP bitmap = FileIconBitmap(job.path, job.size, this, &folder);
    inTurn_ = false;
    // Cancelled while the shell worked: the sink hears nothing more of it.
    if (Stale(job.sink, job.serial)) {
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
    } else {
        job.sink->OnFileIcon(job.ticket, reinterpret_cast<BitmapId>(bitmap), folder);
    }
    if (local_.empty()) {
        Mark("icons");
    }
    ScheduleTurn(false);
}

} // namespace qm
