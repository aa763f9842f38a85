// The process: its making on a machine, its resources (strings, icons, accelerators) and DPI.
#include "platform/sim/SimPlatform.h"

#include "platform/sim/SimText.h"

#include <utility>
#include <vector>

#ifndef QM_RES_FILE
#error "QM_RES_FILE must name the compiled resource script (link qm_res_path)"
#endif

namespace qm::sim {

SimPlatform::SimPlatform() : user_(*this), tray_(*this), icons_(*this) {}

SimPlatform::SimPlatform(SimMachine& machine, SimLogon logonOf)
    : logon(std::move(logonOf)), machine_(&machine), user_(*this), tray_(*this), icons_(*this) {
    nextHandle_ = machine.handleBase();
    machine.attach(this);
}

SimPlatform::~SimPlatform() {
    // A process that ends frees its hotkeys.
    hotKeys().dropProcess(*this);
    if (machine_) {
        machine_->detach(this);
    }
}

const res::ResFile& SimPlatform::resources() {
    static const res::ResFile file = res::ResFile::FromFile(QM_RES_FILE);
    return file;
}

// ---- Process and resources

void SimPlatform::setEnv(const std::string& name, const std::string& value) {
    for (auto& [n, v] : environment) {
        if (FoldFileName(n) == FoldFileName(name)) {
            v = value; // the name keeps the spelling it was first set with
            return;
        }
    }
    environment.emplace_back(name, value);
}

const std::string* SimPlatform::env(const std::string& name) const {
    for (const auto& [n, v] : environment) {
        if (FoldFileName(n) == FoldFileName(name)) {
            return &v;
        }
    }
    return nullptr;
}

bool SimPlatform::SetEnvironmentVariable(const std::string& name, const std::string& value) {
    if (name.empty() || name.find('=') != std::string::npos) {
        return false; // ERROR_INVALID_PARAMETER
    }
    setEnv(name, value);
    return true;
}

// As ExpandEnvironmentStringsW: each %NAME% of a set variable becomes its value, which is not
// looked into again. A %NAME% whose variable is unset (%% among them) is kept whole, both signs,
// and the search goes on after its closing %: "%NONE%PATH%" keeps "%NONE%" and "PATH%". A %
// that no other closes stays as it is.
std::string SimPlatform::ExpandEnvironment(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('%', i);
        const std::size_t close = open == std::string::npos ? open : text.find('%', open + 1);
        if (close == std::string::npos) {
            out += text.substr(i);
            break;
        }
        out += text.substr(i, open - i);
        const std::string* value =
            close == open + 1 ? nullptr : env(text.substr(open + 1, close - open - 1));
        out += value ? *value : text.substr(open, close - open + 1);
        i = close + 1;
    }
    return out;
}

std::optional<std::string> SimPlatform::LoadString(unsigned id) {
    return resources().String(id);
}

IconId SimPlatform::LoadIcon(unsigned id) {
    if (resources().IconGroup(id).empty()) {
        return 0;
    }
    auto [it, added] = iconHandles_.try_emplace(id, 0);
    if (added) {
        it->second = handle();
    }
    return it->second;
}

IconId SimPlatform::LoadIconAtSize(unsigned id, int size) {
    if (resources().IconGroup(id).empty() || size <= 0) {
        return 0;
    }
    auto [it, added] = sizedIcons_.try_emplace({id, size}, 0);
    if (added) {
        it->second = handle();
        iconSizes_[it->second] = size;
    }
    return it->second;
}

int SimPlatform::iconSize(IconId icon) const {
    auto it = iconSizes_.find(icon);
    return it == iconSizes_.end() ? 0 : it->second;
}

int SimPlatform::SmallIconSize(WinId) {
    return static_cast<int>((16 * dpi + 48) / 96); // SM_CXSMICON, scaled as Windows does
}

int SimPlatform::IconSize(WinId) {
    return static_cast<int>((32 * dpi + 48) / 96); // SM_CXICON
}

void SimPlatform::changeDpi(unsigned newDpi) {
    dpi = newDpi;
    std::vector<WinId> tops;
    for (const auto& w : windows_) {
        if (w->alive && w->parent == 0) {
            tops.push_back(w->id);
        }
    }
    const MsgW both = MAKEWPARAM_(newDpi, newDpi);
    for (WinId top : tops) {
        if (!IsWindow(top)) {
            continue;
        }
        deliver(top, WM_DPICHANGED, both, 0);
        std::vector<WinId> inside = find(top)->children;
        for (std::size_t i = 0; i < inside.size(); ++i) {
            if (SimWindow* child = find(inside[i]); child && child->alive) {
                inside.insert(inside.end(), child->children.begin(), child->children.end());
                deliver(child->id, WM_DPICHANGED_AFTERPARENT, 0, 0);
            }
        }
    }
    pump();
}

AccelId SimPlatform::LoadAccelerators(unsigned id) {
    std::vector<res::AccelEntry> table = resources().Accelerators(id);
    if (table.empty()) {
        return 0;
    }
    auto [it, added] = accelHandles_.try_emplace(id, 0);
    if (added) {
        it->second = handle();
        accelTables_[it->second] = std::move(table);
    }
    return it->second;
}

} // namespace qm::sim
