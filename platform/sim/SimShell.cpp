// The shell: program starts, and the monitors of the desktop.
#include "platform/sim/SimShell.h"

#include "platform/sim/SimPlatform.h"

namespace qm::sim {

std::uintptr_t SimPlatform::ShellExecute(WinId owner, const std::optional<std::string>& verb,
                                         const std::string& file,
                                         const std::optional<std::string>& params,
                                         const std::optional<std::string>& dir, int show) {
    return shell_.execute(SimShellCall{owner, verb, file, params, dir, show, 0, environment});
}

// ---- Monitors

std::size_t SimPlatform::monitorAt(int x, int y) const {
    std::size_t best = 0;
    long long bestDistance = -1;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const ScreenRect& a = monitors[i].area;
        const long long dx = x < a.left ? a.left - x : (x >= a.right ? x - a.right + 1 : 0);
        const long long dy = y < a.top ? a.top - y : (y >= a.bottom ? y - a.bottom + 1 : 0);
        const long long distance = dx * dx + dy * dy;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

ScreenRect SimPlatform::MonitorArea(int x, int y) {
    return monitors.empty() ? ScreenRect{} : monitors[monitorAt(x, y)].area;
}

unsigned SimPlatform::monitorDpi(std::size_t monitor) const {
    const unsigned d = monitor < monitors.size() ? monitors[monitor].dpi : 0;
    return d != 0 ? d : dpi;
}

} // namespace qm::sim
