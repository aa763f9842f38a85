#include "platform/win32/WinApi.h"

#include "platform/win32/Win32Platform.h"

#include "platform/win32/Internal.h"

namespace qm {

// ---- process and resources ----------------------------------------------------------------

namespace {

// The program file's path: a buffer with the path at its start, and in `length` the path's
// characters (none when the name cannot be had).
std::wstring ModulePath(DWORD* length) {
    for (DWORD size = MAX_PATH;; size *= 2) {
        std::wstring buf(size, L'\0');
        *length = GetModuleFileNameW(nullptr, buf.data(), size);
        if (*length < size) {
            return buf;
        }
        // The name was cut: it fills the whole buffer.
    }
}

} // namespace

std::string Win32Platform::ModuleFileName() {
    DWORD length = 0;
    const std::wstring path = ModulePath(&length);
    return Narrow(path.data(), length);
}

std::string Win32Platform::ProgramFileKey() {
    DWORD length = 0;
    std::wstring path = ModulePath(&length);
    // Unit by unit, as FileIdentity's key and CompareStringOrdinal without case.
    CharUpperBuffW(path.data(), length);
    return std::string(reinterpret_cast<const char*>(path.data()), length * sizeof(wchar_t));
}

std::string Win32Platform::CurrentDirectory() {
    DWORD need = GetCurrentDirectoryW(0, nullptr);
    while (need != 0) {
        std::wstring buf(need, L'\0');
        const DWORD n = GetCurrentDirectoryW(need, buf.data());
        if (n < need) { // the directory may change between the two calls
            return Narrow(buf.data(), n);
        }
        need = n;
    }
    return {};
}

std::string Win32Platform::ExpandEnvironment(const std::string& text) {
    const std::wstring in = Widen(text);
    // The sizes count the terminating zero.
    DWORD size = ExpandEnvironmentStringsW(in.c_str(), nullptr, 0);
    std::wstring out(size, L'\0');
    size = ExpandEnvironmentStringsW(in.c_str(), out.data(), size);
    // Nothing, or more than the first call asked for (the environment changed meanwhile).
    if (size == 0 || size > out.size())
        return text;
    return Narrow(out.data(), size - 1);
}

bool Win32Platform::SetEnvironmentVariable(const std::string& name, const std::string& value) {
    return SetEnvironmentVariableW(Widen(name).c_str(), Widen(value).c_str()) != FALSE;
}

std::vector<std::string> Win32Platform::CommandLineArgs() {
    std::vector<std::string> args;
    int argc = 0;
    LPWSTR* argv = Shell().commandLineToArgv(GetCommandLineW(), &argc);
    if (argv == nullptr) {
        return args;
    }
    for (int i = 1; i < argc; ++i) {
        args.push_back(Narrow(argv[i]));
    }
    LocalFree(argv);
    return args;
}

std::optional<std::string> Win32Platform::LoadString(unsigned id) {
    // With a zero buffer size LoadStringW hands out the resource's own text: no copy, no limit.
    const wchar_t* text = nullptr;
    const int n = LoadStringW(Exe(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (n <= 0 || text == nullptr) {
        return std::nullopt;
    }
    return Narrow(text, static_cast<std::size_t>(n));
}

IconId Win32Platform::LoadIcon(unsigned id) {
    return Id(ProgramIcon(id));
}

IconId Win32Platform::LoadIconAtSize(unsigned id, int size) {
    for (const auto& sized : sizedIcons_) {
        if (std::get<0>(sized) == id && std::get<1>(sized) == size) {
            return std::get<2>(sized);
        }
    }
    // Not shared (LR_SHARED would hand back the first size loaded for every later size); kept
    // here until the end instead, one per size the monitors have asked for.
    const HANDLE icon =
        LoadImageW(Exe(), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR);
    if (icon == nullptr) {
        return 0;
    }
    sizedIcons_.emplace_back(id, size, Id(icon));
    return Id(icon);
}

AccelId Win32Platform::LoadAccelerators(unsigned id) {
    return Id(LoadAcceleratorsW(Exe(), MAKEINTRESOURCEW(id)));
}

} // namespace qm
