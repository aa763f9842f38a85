// qmoor_e2e.exe [--list] [--measure-startup | --measure-tray | --measure-clicks |
//               --measure-settings | --measure-large-profile |
//               --compare=OTHER.exe] [--runs=N]
//               [NAME-PART...]
#include "harness.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    // Binary, so that the summary line ends in a bare line feed for the shell that reads it.
    _setmode(_fileno(stdout), _O_BINARY);
    // The screen in real pixels at every DPI, as qmoor.exe (DPI-aware) sees it: Wine 10 scales
    // the places and sizes of other windows for a process that is not.
    SetProcessDPIAware();
    std::vector<std::string> filters;
    bool measure = false;
    bool measureTray = false;
    bool measureSettings = false;
    bool measureClicks = false;
    bool measureLarge = false;
    int runs = 10;
    std::string compareWith;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--list") {
            e2e::ListTests();
            return 0;
        }
        if (arg == L"--measure-startup")
            measure = true;
        else if (arg == L"--measure-tray")
            measureTray = true;
        else if (arg == L"--measure-clicks")
            measureClicks = true;
        else if (arg == L"--measure-settings")
            measureSettings = true;
        else if (arg == L"--measure-large-profile")
            measureLarge = true;
        else if (arg.rfind(L"--compare=", 0) == 0)
            compareWith = e2e::Utf8(arg.substr(10));
        else if (arg.rfind(L"--runs=", 0) == 0)
            runs = std::max(1, static_cast<int>(std::wcstol(arg.c_str() + 7, nullptr, 10)));
        else
            filters.push_back(e2e::Utf8(arg));
    }
    if (!compareWith.empty())
        return e2e::MeasureCompare(runs, compareWith);
    if (measure)
        return e2e::MeasureStartup(runs);
    if (measureTray)
        return e2e::MeasureTray(runs);
    if (measureClicks)
        return e2e::MeasureClicks(runs);
    if (measureSettings)
        return e2e::MeasureSettings(runs);
    if (measureLarge)
        return e2e::MeasureLargeProfile(runs);
    return e2e::RunTests(filters) == 0 ? 0 : 1;
}
