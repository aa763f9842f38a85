// Reads a shortcut the way the shell does and prints its target, working folder and icon
// location on one line, split by tabs, in UTF-8: the package test checks the Start-menu
// shortcut that the installer made without depending on how the .lnk file is laid out.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <string>

namespace {

std::string Utf8(const wchar_t* wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

void Write(DWORD stream, const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(stream), text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
}

int Fail(const char* what, HRESULT hr) {
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
    Write(STD_ERROR_HANDLE, std::string("qmlnk: ") + what + " failed (" + code + ")\n");
    return 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        Write(STD_ERROR_HANDLE, "usage: qmlnk SHORTCUT\n");
        return 2;
    }
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr))
        return Fail("CoInitialize", hr);
    IShellLinkW* link = nullptr;
    hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                          reinterpret_cast<void**>(&link));
    if (FAILED(hr))
        return Fail("CoCreateInstance(ShellLink)", hr);
    IPersistFile* file = nullptr;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (FAILED(hr))
        return Fail("QueryInterface(IPersistFile)", hr);
    hr = file->Load(argv[1], STGM_READ);
    if (FAILED(hr))
        return Fail("Load", hr);

    wchar_t target[MAX_PATH] = L"", folder[MAX_PATH] = L"", icon[MAX_PATH] = L"";
    int iconIndex = 0;
    // SLGP_RAWPATH: the path as stored, not one the shell resolved or expanded.
    if (FAILED(hr = link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) ||
        FAILED(hr = link->GetWorkingDirectory(folder, MAX_PATH)) ||
        FAILED(hr = link->GetIconLocation(icon, MAX_PATH, &iconIndex)))
        return Fail("reading the shortcut", hr);
    Write(STD_OUTPUT_HANDLE, Utf8(target) + "\t" + Utf8(folder) + "\t" + Utf8(icon) + "\n");
    file->Release();
    link->Release();
    CoUninitialize();
    return 0;
}
