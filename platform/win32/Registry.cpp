#include "platform/win32/WinApi.h"

#include "platform/win32/Win32Platform.h"

#include "platform/win32/Internal.h"

namespace qm {

namespace {

// The first buffer of a registry read: a path of 2,000 characters and its zero fit.
constexpr std::size_t kFirstQueryBytes = 4096;

bool IsTextType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

HKEY RootKey(RegRoot root) {
    return root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

} // namespace

// ---- registry -----------------------------------------------------------------------------

long Win32Platform::RegCreateKey(RegRoot root, const std::string& path, unsigned access,
                                 KeyId* key) {
    HKEY hkey = nullptr;
    const LONG rc = RegCreateKeyExW(RootKey(root), Widen(path).c_str(), 0, nullptr,
                                    REG_OPTION_NON_VOLATILE, access, nullptr, &hkey, nullptr);
    *key = rc == ERROR_SUCCESS ? Id(hkey) : 0;
    return rc;
}

long Win32Platform::RegOpenKey(RegRoot root, const std::string& path, unsigned access, KeyId* key) {
    HKEY hkey = nullptr;
    const LONG rc = RegOpenKeyExW(RootKey(root), Widen(path).c_str(), 0, access, &hkey);
    *key = rc == ERROR_SUCCESS ? Id(hkey) : 0;
    return rc;
}

long Win32Platform::RegSetValue(KeyId key, const std::string& name, unsigned type,
                                const std::string& data) {
    const std::wstring wname = Widen(name);
    if (IsTextType(type)) {
        // Every byte the caller counted is converted, its terminating zero included, so the
        // stored value ends exactly where the caller's did.
        const std::wstring text = Widen(data);
        return RegSetValueExW(As<HKEY>(key), wname.c_str(), 0, type,
                              reinterpret_cast<const BYTE*>(text.data()),
                              static_cast<DWORD>(text.size() * sizeof(wchar_t)));
    }
    return RegSetValueExW(As<HKEY>(key), wname.c_str(), 0, type,
                          reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
}

long Win32Platform::RegQueryValue(KeyId key, const std::string& name, RegValue* value) {
    const std::wstring wname = Widen(name);
    DWORD type = 0;
    // One query into a buffer on the stack that holds the texts of ordinary entries and the
    // long paths of deep folders alike; only a longer value takes a second one, with the size
    // the first reported (and more, should the value have grown in between).
    alignas(wchar_t) BYTE first[kFirstQueryBytes];
    DWORD got = sizeof first;
    LONG rc = RegQueryValueExW(As<HKEY>(key), wname.c_str(), nullptr, &type, first, &got);
    std::string bytes;
    const BYTE* data = first;
    while (rc == ERROR_MORE_DATA) {
        bytes.resize(got > bytes.size() ? got : 2 * bytes.size() + 2);
        got = static_cast<DWORD>(bytes.size());
        rc = RegQueryValueExW(As<HKEY>(key), wname.c_str(), nullptr, &type,
                              reinterpret_cast<BYTE*>(bytes.data()), &got);
        data = reinterpret_cast<const BYTE*>(bytes.data());
    }
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    value->type = type;
    if (IsTextType(type)) {
        value->data = Narrow(reinterpret_cast<const wchar_t*>(data), got / sizeof(wchar_t));
    } else {
        value->data.assign(reinterpret_cast<const char*>(data), got);
    }
    return ERROR_SUCCESS;
}

long Win32Platform::RegDeleteValue(KeyId key, const std::string& name) {
    return ::RegDeleteValueW(As<HKEY>(key), Widen(name).c_str());
}

void Win32Platform::RegCloseKey(KeyId key) {
    if (key != 0) {
        ::RegCloseKey(As<HKEY>(key));
    }
}

} // namespace qm
