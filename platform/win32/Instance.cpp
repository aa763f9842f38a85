#include "platform/win32/WinApi.h"

#include "platform/win32/Win32Platform.h"

#include "platform/win32/Internal.h"

#include <initializer_list>
#include <string_view>

namespace qm {

// ---- one running copy ---------------------------------------------------------------------

// What the first copy keeps in its named object: who it is and where it listens. Written only
// by that copy, read by later starts.
struct InstanceRecord {
    volatile LONG pid;
    volatile LONG64 window;
};

namespace {

// A later start waits this long for a copy that is still starting to publish its window.
constexpr DWORD kInstanceWaitMs = 3000;
constexpr DWORD kInstancePollMs = 20;

// The token's user; a SID never takes more than SECURITY_MAX_SID_SIZE bytes.
struct TokenUserSid {
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    PSID sid() { return reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid; }
};

bool ReadTokenUser(HANDLE process, TokenUserSid* user) {
    DWORD size = 0;
    // This process's own token needs no handle from Windows 8 on (its pseudo-handle, what
    // GetCurrentProcessToken returns); before that the query fails and the token is opened.
    if (process == ThisProcess() &&
        GetTokenInformation(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)), TokenUser,
                            user->buffer, sizeof user->buffer, &size)) {
        return true;
    }
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
        return false;
    }
    const bool ok =
        GetTokenInformation(token, TokenUser, user->buffer, sizeof user->buffer, &size) != FALSE;
    CloseHandle(token);
    return ok;
}

// The owner that the object's security says, compared with the user. The owner of an object
// that someone else made cannot be set to our SID without a privilege that only
// administrators hold, so this tells ours from a squatter's.
bool OwnedBy(HANDLE object, PSID user) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &sd) != ERROR_SUCCESS) {
        return false;
    }
    const bool ours = owner != nullptr && EqualSid(owner, user);
    LocalFree(sd);
    return ours;
}

// The window belongs to process `pid`, the one the record names, in this log-on session, and
// that process runs as `user`. Only the user's own processes can write the record; the token
// is asked as well where it may be read (an elevated copy's is closed to a start that is not).
bool WindowOfUser(HWND window, DWORD pid, PSID user) {
    DWORD owner = 0;
    if (window == nullptr || pid == 0 || GetWindowThreadProcessId(window, &owner) == 0 ||
        owner != pid) {
        return false;
    }
    DWORD mine = 0;
    DWORD theirs = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &mine) ||
        !ProcessIdToSessionId(pid, &theirs) || mine != theirs) {
        return false;
    }
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        return false;
    }
    TokenUserSid theirUser;
    const bool same = !ReadTokenUser(process, &theirUser) || EqualSid(theirUser.sid(), user);
    CloseHandle(process);
    return same;
}

// The process that holds the name has ended (its object lives on in our handle only).
bool ProcessEnded(DWORD pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) {
        return GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    }
    const bool ended = WaitFor(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// The texts one after another.
std::wstring Joined(std::initializer_list<std::wstring_view> parts) {
    std::wstring text;
    for (const std::wstring_view part : parts) {
        text.append(part.data(), part.size());
    }
    return text;
}

} // namespace

InstanceClaim Win32Platform::ClaimInstance(const std::string& name, WinId* window) {
    *window = 0;
    if (instance_ != nullptr) {
        return InstanceClaim::First;
    }
    TokenUserSid user;
    LPWSTR sidText = nullptr;
    if (!ReadTokenUser(ThisProcess(), &user) || !ConvertSidToStringSidW(user.sid(), &sidText)) {
        return InstanceClaim::Alone;
    }
    const std::wstring_view sid = sidText;
    // Local\ is this log-on session's namespace, so copies in other sessions never meet; the
    // SID keeps apart the copies of users who share a session (a program run as another user).
    const std::wstring objectName = Joined({L"Local\\", Widen(name), L".", sid});
    // Owned by the user and open to no one else. The owner is given, not left to the token's
    // default, which is Administrators when elevated (and a group under Wine).
    const std::wstring sddl = Joined({L"O:", sid, L"D:P(A;;GA;;;", sid, L")"});
    LocalFree(sidText);
    const DWORD start = GetTickCount();
    for (;;) {
        PSECURITY_DESCRIPTOR sd = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                  &sd, nullptr)) {
            return InstanceClaim::Alone;
        }
        // One call makes the object or opens the one that is there: the first copy's start
        // asks the object manager once.
        SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
        HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0,
                                            sizeof(InstanceRecord), objectName.c_str());
        const DWORD error = GetLastError();
        LocalFree(sd);
        const bool created = mapping != nullptr && error != ERROR_ALREADY_EXISTS;
        if (mapping == nullptr) {
            // Opening takes all access, which an elevated first copy's object refuses to a start
            // that is not elevated; read access is all a later start needs. Another user's
            // object refuses both.
            if (error != ERROR_ACCESS_DENIED) {
                return InstanceClaim::Alone;
            }
            mapping = OpenFileMappingW(FILE_MAP_READ | READ_CONTROL, FALSE, objectName.c_str());
            if (mapping == nullptr) {
                return InstanceClaim::Alone;
            }
        }
        if (!created && !OwnedBy(mapping, user.sid())) {
            CloseHandle(mapping);
            return InstanceClaim::Alone;
        }
        auto* record = static_cast<InstanceRecord*>(
            MapViewOfFile(mapping, created ? FILE_MAP_READ | FILE_MAP_WRITE : FILE_MAP_READ, 0, 0,
                          sizeof(InstanceRecord)));
        if (record == nullptr) {
            CloseHandle(mapping);
            return InstanceClaim::Alone;
        }
        if (created) {
            InterlockedExchange(&record->pid, static_cast<LONG>(GetCurrentProcessId()));
            instance_ = mapping;
            instanceRecord_ = record;
            return InstanceClaim::First;
        }
        bool retry = false;
        for (;;) {
            // Plain reads: the view is read-only, where even a compare-exchange faults.
            const HWND published = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(record->window));
            const DWORD pid = static_cast<DWORD>(record->pid);
            if (WindowOfUser(published, pid, user.sid())) {
                *window = Id(published);
                break;
            }
            if (GetTickCount() - start >= kInstanceWaitMs) {
                break;
            }
            // A copy that ended while we looked: once our handle is closed the name is free.
            if (pid != 0 && ProcessEnded(pid)) {
                retry = true;
                break;
            }
            // A wait that no event ends, as Sleep waits: the process's own handle is signalled
            // only once the process has ended.
            WaitFor(ThisProcess(), kInstancePollMs);
        }
        UnmapViewOfFile(record);
        CloseHandle(mapping);
        if (!retry) {
            return InstanceClaim::Running;
        }
    }
}

void Win32Platform::PublishInstanceWindow(WinId window) {
    if (instanceRecord_ != nullptr) {
        InterlockedExchange64(&instanceRecord_->window, static_cast<LONG64>(window));
    }
}

void Win32Platform::AllowForegroundTo(WinId window) {
    DWORD pid = 0;
    if (GetWindowThreadProcessId(As<HWND>(window), &pid) != 0) {
        AllowSetForegroundWindow(pid);
    }
}

void Win32Platform::BringToFront(WinId win) {
    const HWND root = GetAncestor(As<HWND>(win), GA_ROOT);
    if (root == nullptr) {
        return;
    }
    if (Minimized(root)) {
        ::ShowWindow(root, SW_RESTORE);
    }
    const HWND popup = GetLastActivePopup(root);
    ::SetForegroundWindow(popup != nullptr && Enabled(popup) ? popup : root);
}

} // namespace qm
