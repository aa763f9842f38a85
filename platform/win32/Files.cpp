#include "platform/win32/WinApi.h"

#include "platform/win32/Win32Platform.h"

#include "platform/win32/Internal.h"

namespace qm {

// ---- files --------------------------------------------------------------------------------

bool Win32Platform::CanOpenFile(const std::string& path) {
    const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

namespace {
// What a file or a folder at `path` is; INVALID_FILE_ATTRIBUTES (every bit set) for nothing.
[[gnu::noinline]] DWORD Attributes(const std::string& path) {
    return GetFileAttributesW(Widen(path).c_str());
}
} // namespace

bool Win32Platform::FileExists(const std::string& path) {
    return (Attributes(path) & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// No attribute has the top bit, which INVALID_FILE_ATTRIBUTES has.
bool Win32Platform::FolderExists(const std::string& path) {
    return (Attributes(path) & (0x80000000u | FILE_ATTRIBUTE_DIRECTORY)) ==
           FILE_ATTRIBUTE_DIRECTORY;
}

std::optional<std::string> Win32Platform::ReadFileBytes(const std::string& path,
                                                        std::size_t limit) {
    const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string data;
    bool ok = true;
    while (data.size() < limit) {
        const std::size_t at = data.size();
        const DWORD want = static_cast<DWORD>(limit - at < 65536 ? limit - at : 65536);
        data.resize(at + want);
        DWORD got = 0;
        ok = ::ReadFile(file, &data[at], want, &got, nullptr) != FALSE;
        data.resize(at + (ok ? got : 0));
        if (!ok || got == 0)
            break;
    }
    CloseHandle(file);
    if (!ok)
        return std::nullopt;
    return data;
}

bool Win32Platform::WriteFileThrough(const std::string& path, const std::string& data) {
    const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    for (std::size_t at = 0; ok && at < data.size();) {
        const DWORD want = static_cast<DWORD>(data.size() - at < 65536 ? data.size() - at : 65536);
        DWORD put = 0;
        ok = ::WriteFile(file, data.data() + at, want, &put, nullptr) != FALSE && put == want;
        at += put;
    }
    ok = ok && FlushFileBuffers(file) != FALSE;
    return CloseHandle(file) != FALSE && ok;
}

bool Win32Platform::CopyFileOver(const std::string& from, const std::string& to) {
    return CopyFileW(Widen(from).c_str(), Widen(to).c_str(), FALSE) != FALSE;
}

bool Win32Platform::MoveFileOver(const std::string& from, const std::string& to) {
    return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool Win32Platform::RemoveFile(const std::string& path) {
    return DeleteFileW(Widen(path).c_str()) != FALSE;
}

bool Win32Platform::SameFileName(const std::string& a, const std::string& b) {
    const std::wstring wa = Widen(a), wb = Widen(b);
    return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

std::string Win32Platform::FileIdentity(const std::string& path) {
    std::wstring whole = Widen(path);
    std::wstring key;
    // Where the file's name starts, with its backslash; the folder ends there.
    std::size_t name = whole.rfind(L'\\');
    if (name != std::wstring::npos) {
        // The folder with its backslash, so that "C:\" is the root. Its attributes only, with
        // every kind of sharing, which no other program's handle refuses; backup semantics
        // open a folder.
        const wchar_t kept = whole[name + 1];
        whole[name + 1] = L'\0';
        const HANDLE folder =
            CreateFileW(whole.c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        whole[name + 1] = kept;
        if (folder != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION info;
            // A file system without ids (some redirectors) gives 0 for every file.
            if (GetFileInformationByHandle(folder, &info) &&
                (info.nFileIndexHigh | info.nFileIndexLow) != 0) {
                // Each half-byte as one of the capitals A to P, which the casing leaves as
                // they are.
                for (const DWORD part :
                     {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow}) {
                    for (int shift = 28; shift >= 0; shift -= 4) {
                        key.push_back(static_cast<wchar_t>(L'A' + ((part >> shift) & 0xF)));
                    }
                }
            } else {
                // The path with every link and drive mapping resolved ("\\?\..."), which no
                // id can be mistaken for; first its size, with the zero.
                const DWORD size =
                    GetFinalPathNameByHandleW(folder, nullptr, 0, FILE_NAME_NORMALIZED);
                std::wstring resolved(size, L'\0');
                const DWORD got = size == 0 ? 0
                                            : GetFinalPathNameByHandleW(folder, resolved.data(),
                                                                        size, FILE_NAME_NORMALIZED);
                key.append(resolved.data(), got < size ? got : 0);
            }
            CloseHandle(folder);
        }
    }
    if (key.empty()) {
        name = 0; // the last resort: the path's text
    }
    key.append(whole.data() + name, whole.size() - name);
    // Upper-cased unit by unit by the table that the file system's comparison without case
    // uses, as CompareStringOrdinal does (the casing without LCMAP_LINGUISTIC_CASING).
    CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    return Narrow(key);
}

} // namespace qm
