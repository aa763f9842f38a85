// DLLs planted beside a portable copy: a folder that anyone may write to (a download folder, a
// USB stick) holds qmoor.exe, its qmoor.ini and DLLs under the names of the system's own. The
// program must take none of them, at its start or later, when it shows the settings sheet and
// the file dialog, opens its item menu and starts a program.
#include "harness.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace e2e;

constexpr UINT kFirstEntryCommand = 800;

// Every name that Wine's loader looked for in the program's folder during this test's journey
// before the program restricted its loads (WINEDEBUG=+module, "looking for"): the program's
// imports and theirs, the DLLs it loads on first use and those that the system loads for it.
// Wine 8 took only shcore.dll from there (shlwapi's import, brought in by shell32 as the
// program's import, before its first instruction); Windows would take any that is no KnownDLL.
const char* const kPlantedNames[] = {
    "advapi32.dll", "combase.dll",  "comctl32.dll",   "comdlg32.dll", "compstui.dll", "gdi32.dll",
    "imm32.dll",    "kernel32.dll", "kernelbase.dll", "msimg32.dll",  "msvcrt.dll",   "ntdll.dll",
    "ole32.dll",    "oleaut32.dll", "rpcrt4.dll",     "sechost.dll",  "shcore.dll",   "shell32.dll",
    "shlwapi.dll",  "ucrtbase.dll", "user32.dll",     "uxtheme.dll",  "version.dll",  "win32u.dll",
    "winex11.drv",  "winspool.drv", "zlib1.dll",
};

bool Exists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names whose planted copy left its marker: its DllMain ran in some process.
std::string LoadedPlants(const std::string& folder) {
    std::string loaded;
    for (const char* name : kPlantedNames) {
        if (Exists(folder + "\\" + name + ".loaded"))
            loaded += std::string(loaded.empty() ? "" : ", ") + name;
    }
    return loaded;
}

// The copy started as Explorer starts it, in its own folder as the working folder too.
void PlantedDllsNeverLoad() {
    const std::string folder = TempFolder("qm-planted");
    const std::string exe = folder + "\\qmoor.exe";
    const std::string plant = HelperExe("qmplanted.dll");
    Require(CopyFileW(Wide(QmoorExe()).c_str(), Wide(exe).c_str(), FALSE), "copy in " + folder);
    WriteFileText(folder + "\\qmoor.ini", "");
    for (const char* name : kPlantedNames) {
        const std::string path = folder + "\\" + name;
        DeleteFileW(Wide(path + ".loaded").c_str());
        Require(CopyFileW(Wide(plant).c_str(), Wide(path).c_str(), FALSE), "planted " + path);
    }

    Qmoor q;
    q.process = StartProgram(exe, "", folder);
    q.frame = WaitForFrame(q.process);
    CheckEq(LoadedPlants(folder), "", "planted DLLs loaded by the start");
    Require(q.frame != nullptr, "the copy's frame found");
    q.view = FindView(q.frame);
    std::vector<POINT> icons;
    Check(WaitTrayIcons(1, &icons, 5000), "the tray icon shows");

    // The sheet (comctl32), the editor and its file dialog (comdlg32, COM, the shell's views):
    // the marker program registered as a user would, chosen in the file dialog.
    const std::string marker = HelperExe("qmmarker.exe");
    HWND sheet = OpenSheetFromTray(q);
    HWND page = SheetPage(sheet, "メニュー");
    Require(page != nullptr, "the menu page found");
    HWND editor = RegisterThroughFileDialog(q, page, marker);
    ClickButton(editor, IDOK);
    Require(WaitWindowGone(editor, 3000), "OK closes the editor");
    ClickButton(sheet, IDOK);
    Require(WaitWindowGone(sheet, 5000), "OK closes the sheet");

    // The item menu with the entry, then the entry started through the shell.
    PostTray(q.view, WM_LBUTTONUP);
    HWND menu = WaitForMenu(q.process, 5000);
    Require(menu != nullptr, "the item menu opens");
    MenuKey(menu, VK_ESCAPE);
    Check(WaitMenuClosed(menu, 3000), "Escape closes the item menu");
    PostCommand(q.frame, kFirstEntryCommand);
    const auto lines = WaitMarker(1, 5000);
    Check(lines.size() == 1, "the registered entry started");
    ExitQmoor(q);
    CheckEq(
        LoadedPlants(folder), "",
        "planted DLLs loaded by the sheet, the file dialog, the menu and the start of a program");
}

// The image's own word to the loader (Windows 10 1607 on; Wine does not read it): the imports,
// and theirs, only from System32. Read from the file as the loader reads it.
void ImageRestrictsItsImports() {
    HANDLE file = CreateFileW(Wide(QmoorExe()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    Require(file != INVALID_HANDLE_VALUE, "qmoor.exe opened");
    std::string data(GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    const bool read = ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &got, nullptr);
    CloseHandle(file);
    Require(read && got == data.size(), "qmoor.exe read");
    auto at = [&](std::size_t offset, std::size_t size) {
        Require(offset + size <= data.size(), "a field inside the file");
        std::uint64_t value = 0;
        std::memcpy(&value, data.data() + offset, size);
        return value;
    };
    const std::size_t pe = at(0x3C, 4);
    const std::size_t optional = pe + 24;
    Require(at(optional, 2) == IMAGE_NT_OPTIONAL_HDR64_MAGIC, "a 64-bit image");
    const std::size_t directory = optional + 112 + IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG * 8;
    const std::uint64_t rva = at(directory, 4), size = at(directory + 4, 4);
    Require(rva != 0, "the image has a load configuration");
    // The structure's file offset, through the section that holds it.
    const std::size_t sections = at(pe + 6, 2);
    const std::size_t table = optional + at(pe + 20, 2);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < sections; ++i) {
        const std::size_t header = table + 40 * i;
        const std::uint64_t virt = at(header + 12, 4), raw = at(header + 16, 4);
        if (rva >= virt && rva < virt + raw)
            offset = at(header + 20, 4) + (rva - virt);
    }
    Require(offset != 0, "the load configuration lies in a section");
    constexpr std::size_t kFlagsAt = 0x4E; // DependentLoadFlags in the 64-bit structure
    CheckEq(static_cast<long long>(size), static_cast<long long>(at(offset, 4)),
            "the directory's size is the structure's own");
    Check(size >= kFlagsAt + 2, "the load configuration reaches DependentLoadFlags");
    CheckEq(static_cast<long long>(at(offset + kFlagsAt, 2)), LOAD_LIBRARY_SEARCH_SYSTEM32,
            "DependentLoadFlags");
}

const Test kTests[] = {
    {"portable.planted_dlls_never_load", PlantedDllsNeverLoad},
    {"portable.image_restricts_its_imports", ImageRestrictsItsImports},
};
const Registrar registrar(kTests);

} // namespace
