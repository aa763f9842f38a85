#include "platform/sim/SimPlatform.h"

#include "platform/sim/SimText.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#ifndef QM_RES_FILE
#error "QM_RES_FILE must name the compiled resource script (link qm_res_path)"
#endif

namespace qm::sim {

namespace {

// Button styles and class names, with their Win32 values.
constexpr unsigned kButtonTypeMask = 0x0F;
constexpr unsigned BS_AUTOCHECKBOX_ = 0x03;
constexpr unsigned DS_CONTROL_ = 0x0400;
constexpr unsigned kTimerMinimum = 10; // USER_TIMER_MINIMUM
// More messages than this in one pump means a window keeps posting to itself.
constexpr std::size_t kPumpLimit = 100000;

int Index(MsgW w) {
    return static_cast<int>(static_cast<std::int32_t>(w));
}

bool IsClass(const SimWindow& w, const char* name) {
    return EqualsNoCase(w.className, name);
}

bool Matches(const res::AccelEntry& e, unsigned vk, bool ctrl, bool shift, bool alt) {
    return e.key == vk && ((e.flags & FCONTROL) != 0) == ctrl &&
           ((e.flags & FSHIFT) != 0) == shift && ((e.flags & FALT) != 0) == alt;
}

} // namespace

SimPlatform::SimPlatform() : user_(*this), tray_(*this), icons_(*this) {}

SimPlatform::SimPlatform(SimMachine& machine, SimLogon logonOf)
    : logon(std::move(logonOf)), machine_(&machine), user_(*this), tray_(*this), icons_(*this) {
    nextHandle_ = machine.handleBase();
    machine.attach(this);
}

SimPlatform::~SimPlatform() {
    if (machine_) {
        machine_->detach(this);
    }
}

const res::ResFile& SimPlatform::resources() {
    static const res::ResFile file = res::ResFile::FromFile(QM_RES_FILE);
    return file;
}

// ---- Process and resources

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

namespace {
// Any right beyond reading: to set or delete values, create subkeys or links, delete the key,
// or change its security.
constexpr unsigned kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x0020u | 0x00010000u | 0x00040000u | 0x00080000u;
} // namespace

long SimPlatform::RegCreateKey(RegRoot root, const std::string& path, unsigned access, KeyId* key) {
    // Creating a key that is not there needs the right to create subkeys of its parent.
    if (root == RegRoot::LocalMachine && !elevated &&
        ((access & kWriteRights) != 0 || !registry_.keyExists(path, root))) {
        return ERROR_ACCESS_DENIED;
    }
    return registry_.create(root, path, access, key);
}

long SimPlatform::RegOpenKey(RegRoot root, const std::string& path, unsigned access, KeyId* key) {
    if (root == RegRoot::LocalMachine && !elevated && (access & kWriteRights) != 0 &&
        registry_.keyExists(path, root)) {
        return ERROR_ACCESS_DENIED;
    }
    return registry_.open(root, path, access, key);
}

bool SimPlatform::SameFileName(const std::string& a, const std::string& b) {
    return FoldFileName(a) == FoldFileName(b);
}

bool SimPlatform::CanOpenFile(const std::string& path) {
    return std::any_of(openableFiles.begin(), openableFiles.end(),
                       [&](const std::string& f) { return EqualsNoCase(f, path); });
}

std::uintptr_t SimPlatform::ShellExecute(WinId owner, const std::optional<std::string>& verb,
                                         const std::string& file,
                                         const std::optional<std::string>& params,
                                         const std::optional<std::string>& dir, int show) {
    return shell_.execute(SimShellCall{owner, verb, file, params, dir, show, 0});
}

// ---- Windows

SimWindow* SimPlatform::find(WinId win) {
    auto it = byId_.find(win);
    return it == byId_.end() ? nullptr : it->second;
}

const SimWindow* SimPlatform::window(WinId win) const {
    auto it = byId_.find(win);
    return it == byId_.end() ? nullptr : it->second;
}

std::vector<const SimWindow*> SimPlatform::windows() const {
    std::vector<const SimWindow*> all;
    for (const auto& w : windows_) {
        all.push_back(w.get());
    }
    return all;
}

// ---- Monitors and placement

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

namespace {
int Scale(int value, unsigned dpi) {
    return static_cast<int>((static_cast<long long>(value) * dpi + 48) / 96);
}
// A dialog of cx × cy dialog units, frame included, in pixels at `dpi`: the template font's
// base units are 6 × 12 pixels at 96 DPI, and caption and borders add 8 × 31.
std::pair<int, int> DialogPixels(int cx, int cy, unsigned dpi) {
    return {Scale((cx * 6 + 2) / 4 + 8, dpi), Scale((cy * 12 + 4) / 8 + 31, dpi)};
}
} // namespace

void SimPlatform::placeSheet(WinId sheet, const SheetSpec& spec) {
    SimWindow* w = find(sheet);
    if (!w || monitors.empty()) {
        return;
    }
    const bool icon = tray_.heard();
    const std::size_t m = monitorAt(icon ? tray_.anchorX : cursorX, icon ? tray_.anchorY : cursorY);
    // The sheet is as large as its largest page, with margins, the tabs and the button row.
    int cx = 0, cy = 0;
    for (const PageSpec& page : spec.pages) {
        if (const res::DialogTemplate* t = resources().Dialog(page.templateId)) {
            cx = std::max(cx, t->cx);
            cy = std::max(cy, t->cy);
        }
    }
    const auto [px, py] = DialogPixels(cx + 14, cy + 46, monitorDpi(m));
    const ScreenRect& work = monitors[m].work;
    w->screen = CentreInside(px, py, work, work);
    w->placed = true;
}

void SimPlatform::placeOver(WinId dialog, WinId owner) {
    SimWindow* w = find(dialog);
    const SimWindow* root = window(topLevel(owner));
    if (!w || !root || !root->alive || !root->visible || !root->placed || monitors.empty()) {
        return;
    }
    const ScreenRect& over = root->screen;
    const std::size_t m = monitorAt((over.left + over.right) / 2, (over.top + over.bottom) / 2);
    const auto [px, py] = DialogPixels(w->cx, w->cy, monitorDpi(m));
    w->screen = CentreInside(px, py, over, monitors[m].work);
    w->placed = true;
}

WinId SimPlatform::topLevel(WinId win) const {
    const SimWindow* w = window(win);
    while (w && w->parent) {
        w = window(w->parent);
    }
    return w ? w->id : 0;
}

void SimPlatform::failCreateWindow(WindowKind kind, bool fail) {
    if (fail) {
        failingKinds_.insert(kind);
    } else {
        failingKinds_.erase(kind);
    }
}

WinId SimPlatform::newWindow(SimRole role, WinId parent, unsigned style, const std::string& text,
                             WindowSink* sink) {
    auto w = std::make_unique<SimWindow>();
    w->id = handle();
    w->role = role;
    w->parent = parent;
    w->sink = sink;
    w->style = style;
    w->text = text;
    w->visible = w->everVisible = (style & WS_VISIBLE) != 0;
    w->enabled = (style & WS_DISABLED) == 0;
    WinId id = w->id;
    byId_[id] = w.get();
    windows_.push_back(std::move(w));
    if (SimWindow* p = find(parent)) {
        p->children.push_back(id);
    }
    return id;
}

WinId SimPlatform::CreateWindow(const WindowSpec& spec, WindowSink* sink) {
    if (failingKinds_.count(spec.kind)) {
        return 0;
    }
    if (spec.parent && !IsWindow(spec.parent)) {
        return 0;
    }
    // A frame names its menu resource; a wrong number fails the creation as a bad menu would.
    if (spec.menuId && resources().Raw(res::kTypeMenu, spec.menuId) == nullptr) {
        return 0;
    }
    SimRole role = spec.kind == WindowKind::Frame ? SimRole::Frame : SimRole::View;
    WinId win = newWindow(role, spec.parent, spec.style, spec.title, sink);
    SimWindow* w = find(win);
    w->exStyle = spec.exStyle;
    w->x = spec.x;
    w->y = spec.y;
    w->cx = spec.cx;
    w->cy = spec.cy;
    w->menuId = spec.menuId;
    w->iconId = spec.iconId;
    if (deliver(win, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(win);
        return 0;
    }
    return IsWindow(win) ? win : 0;
}

WinId SimPlatform::buildDialog(SimRole role, unsigned templateId, const res::DialogTemplate& tmpl,
                               WinId parent, WinId owner, WindowSink* sink) {
    unsigned style = tmpl.style;
    if (role == SimRole::Page) {
        // The sheet makes a page a control-parent child and shows it itself.
        style = (style | WS_CHILD | DS_CONTROL_) & ~(WS_POPUP | WS_DISABLED | WS_VISIBLE);
    } else {
        style &= ~WS_VISIBLE; // shown once initialised
    }
    WinId win = newWindow(role, parent, style, tmpl.caption, sink);
    SimWindow* w = find(win);
    w->owner = owner;
    w->exStyle = tmpl.exStyle;
    w->x = tmpl.x;
    w->y = tmpl.y;
    w->cx = tmpl.cx;
    w->cy = tmpl.cy;
    w->templateId = templateId;
    WinId focus = 0;
    for (const res::DialogControl& c : tmpl.controls) {
        WinId ctl = newWindow(SimRole::Control, win, c.style, c.text, nullptr);
        SimWindow* cw = find(ctl);
        cw->className = c.className;
        cw->ctrlId = c.id & 0xFFFF;
        cw->exStyle = c.exStyle;
        cw->x = c.x;
        cw->y = c.y;
        cw->cx = c.cx;
        cw->cy = c.cy;
        if (!focus && (c.style & WS_TABSTOP) && cw->visible && cw->enabled) {
            focus = ctl;
        }
    }
    // The Win32 backend gives a dialog its WM_CREATE just before WM_INITDIALOG, once the
    // controls exist (the dialog manager itself sends it none); the simulator keeps that order.
    if (deliver(win, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(win);
        return 0;
    }
    if (!IsWindow(win)) {
        return 0;
    }
    deliver(win, WM_INITDIALOG, focus, 0);
    return IsWindow(win) ? win : 0;
}

void SimPlatform::DestroyWindow(WinId win) {
    SimWindow* w = find(win);
    if (!w || !w->alive || w->destroying) {
        return;
    }
    w->destroying = true;
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [&](const Timer& t) { return t.win == win; }),
                  timers_.end());
    accelWindows_.erase(win);
    if (foreground_ == win) {
        foreground_ = 0;
    }
    // Owned windows (dialogs, sheets) go first, before their owner hears WM_DESTROY.
    std::vector<WinId> owned;
    for (const auto& other : windows_) {
        if (other->alive && other->owner == win) {
            owned.push_back(other->id);
        }
    }
    for (WinId o : owned) {
        DestroyWindow(o);
    }
    // WM_DESTROY reaches the window before its children, WM_NCDESTROY after them.
    deliver(win, WM_DESTROY, 0, 0);
    std::vector<WinId> children = w->children;
    for (WinId child : children) {
        DestroyWindow(child);
    }
    deliver(win, WM_NCDESTROY, 0, 0);
    w->alive = false;
    w->visible = false;
    w->sink = nullptr;
}

bool SimPlatform::IsWindow(WinId win) {
    const SimWindow* w = find(win);
    return w && w->alive;
}

void SimPlatform::ShowWindow(WinId win, int cmd) {
    if (SimWindow* w = find(win); w && w->alive) {
        w->visible = cmd != SW_HIDE;
        w->everVisible = w->everVisible || w->visible;
        // A dialog or sheet that appears activates itself, and it takes the foreground where
        // its process may; elsewhere it opens behind the foreground window.
        if (machine_ && w->visible && (w->role == SimRole::Dialog || w->role == SimRole::Sheet)) {
            SetForegroundWindow(win);
        }
    }
}

bool SimPlatform::SetForegroundWindow(WinId win) {
    // Only a top-level window can be the foreground window; Windows refuses a child.
    const SimWindow* w = find(win);
    if (!w || !w->alive || (w->style & (WS_CHILD | WS_POPUP)) == WS_CHILD) {
        return false;
    }
    // On a shared machine only the foreground process, or one it let, takes the foreground.
    if (machine_) {
        if (!machine_->mayTakeForeground(this)) {
            return false;
        }
        machine_->tookForeground(this);
    }
    foreground_ = win;
    return true;
}

void SimPlatform::SetWindowText(WinId win, const std::string& text) {
    SimWindow* w = find(win);
    if (!w || !w->alive) {
        return;
    }
    w->text = text;
    // An edit control tells its parent about every change of its text, also one made by the
    // program through WM_SETTEXT, which puts the caret back at the start as Windows does.
    if (w->role == SimRole::Control && IsClass(*w, "Edit")) {
        w->caret = 0;
        deliver(w->parent, WM_COMMAND, MAKEWPARAM_(w->ctrlId, EN_CHANGE), static_cast<MsgL>(win));
    }
}

std::string SimPlatform::GetWindowText(WinId win) {
    const SimWindow* w = find(win);
    return w && w->alive ? w->text : std::string();
}

void SimPlatform::EnableWindow(WinId win, bool enable) {
    if (SimWindow* w = find(win); w && w->alive) {
        w->enabled = enable;
    }
}

bool SimPlatform::IsWindowEnabled(WinId win) {
    const SimWindow* w = find(win);
    return w && w->alive && w->enabled;
}

WinId SimPlatform::GetDlgItem(WinId dialog, unsigned id) {
    const SimWindow* d = find(dialog);
    if (!d || !d->alive) {
        return 0;
    }
    for (WinId c : d->children) {
        const SimWindow* w = find(c);
        if (w->alive && w->role == SimRole::Control && w->ctrlId == (id & 0xFFFF)) {
            return c;
        }
    }
    return 0;
}

MsgResult SimPlatform::deliver(WinId win, unsigned msg, MsgW w, MsgL l) {
    SimWindow* target = find(win);
    if (!target || !target->alive || !target->sink) {
        return 0;
    }
    log_.push_back({win, msg, w, l});
    return target->sink->OnWindowMessage(win, msg, w, l);
}

MsgResult SimPlatform::SendMessage(WinId win, unsigned msg, MsgW w, MsgL l) {
    SimWindow* target = find(win);
    if (!target || !target->alive) {
        return 0;
    }
    if (target->role == SimRole::Control) {
        return controlMessage(*target, msg, w, nullptr);
    }
    if (!target->sink) {
        return DefaultProc(win, msg, w, l);
    }
    return deliver(win, msg, w, l);
}

MsgResult SimPlatform::SendTextMessage(WinId win, unsigned msg, MsgW w, const std::string& text) {
    SimWindow* target = find(win);
    if (!target || !target->alive) {
        return 0;
    }
    if (target->role == SimRole::Control) {
        return controlMessage(*target, msg, w, &text);
    }
    return deliver(win, msg, w, reinterpret_cast<MsgL>(text.c_str()));
}

MsgResult SimPlatform::controlMessage(SimWindow& c, unsigned msg, MsgW w, const std::string* text) {
    bool list = IsClass(c, "ListBox");
    bool combo = IsClass(c, "ComboBox");
    int count = static_cast<int>(c.items.size());
    int err = list ? LB_ERR : CB_ERR;
    if (IsClass(c, "Button")) {
        switch (msg) {
        case BM_GETCHECK:
            return c.check;
        case BM_SETCHECK:
            c.check = static_cast<unsigned>(w);
            return 0;
        case BM_CLICK:
            if (!c.enabled) {
                return 0;
            }
            if ((c.style & kButtonTypeMask) == BS_AUTOCHECKBOX_) {
                c.check = c.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            }
            deliver(c.parent, WM_COMMAND, MAKEWPARAM_(c.ctrlId, BN_CLICKED),
                    static_cast<MsgL>(c.id));
            return 0;
        }
        return 0;
    }
    if (IsClass(c, "Static")) {
        constexpr unsigned STM_SETICON = 0x0170, STM_GETICON = 0x0171;
        if (msg == STM_SETICON) {
            const IconId old = c.image;
            c.image = static_cast<IconId>(w);
            return static_cast<MsgResult>(old);
        }
        return msg == STM_GETICON ? static_cast<MsgResult>(c.image) : 0;
    }
    if (!list && !combo) {
        return 0;
    }
    switch (msg) {
    case LB_RESETCONTENT:
    case CB_RESETCONTENT:
        if ((msg == LB_RESETCONTENT) != list) {
            return 0;
        }
        c.items.clear();
        c.selection = -1;
        return 0;
    case LB_INSERTSTRING:
    case CB_INSERTSTRING: {
        if ((msg == LB_INSERTSTRING) != list) {
            return 0;
        }
        int at = Index(w);
        if (at == -1) {
            at = count;
        }
        if (at < 0 || at > count || !text) {
            return err;
        }
        c.items.insert(c.items.begin() + at, *text);
        // The selection stays with its row's text.
        if (c.selection >= at) {
            ++c.selection;
        }
        return at;
    }
    case LB_GETSEL: {
        if (!list) {
            return 0;
        }
        int row = Index(w);
        if (row < 0 || row >= count) {
            return LB_ERR;
        }
        return row == c.selection ? 1 : 0;
    }
    case LB_SETCURSEL: {
        if (!list) {
            return 0;
        }
        int row = Index(w);
        if (row == -1) {
            c.selection = -1;
            return LB_ERR; // documented: -1 clears the selection and still answers LB_ERR
        }
        if (row < 0 || row >= count) {
            return LB_ERR;
        }
        c.selection = row;
        return 0;
    }
    case CB_SETCURSEL: {
        if (!combo) {
            return 0;
        }
        int row = Index(w);
        if (row < 0 || row >= count) {
            c.selection = -1;
            return CB_ERR;
        }
        c.selection = row;
        return row;
    }
    case LB_GETCURSEL:
        return list ? (c.selection < 0 ? LB_ERR : c.selection) : 0;
    case CB_GETCURSEL:
        return combo ? (c.selection < 0 ? CB_ERR : c.selection) : 0;
    case LB_GETCOUNT:
        return list ? count : 0;
    case CB_GETCOUNT:
        return combo ? count : 0;
    }
    return 0;
}

bool SimPlatform::PostMessage(WinId win, unsigned msg, MsgW w, MsgL l) {
    if (!IsWindow(win)) {
        // Another process's window, on a shared machine. An elevated process hears a process
        // that is not elevated only where it let the message through.
        SimPlatform* other = machine_ ? machine_->processOf(win) : nullptr;
        if (!other || other == this || !other->IsWindow(win) ||
            (other->elevated && !elevated && other->allowedFromShell_.count({win, msg}) == 0)) {
            return false;
        }
        other->queue_.push_back({win, msg, w, l});
        return true;
    }
    queue_.push_back({win, msg, w, l});
    return true;
}

MsgResult SimPlatform::DefaultProc(WinId win, unsigned msg, MsgW, MsgL) {
    if (msg == WM_QUERYENDSESSION) {
        return TRUE; // the session may end
    }
    if (msg != WM_CLOSE) {
        return 0;
    }
    const SimWindow* w = find(win);
    if (w && w->role == SimRole::Dialog) {
        // A dialog's close box means Cancel.
        PostMessage(win, WM_COMMAND, MAKEWPARAM_(IDCANCEL, BN_CLICKED),
                    static_cast<MsgL>(GetDlgItem(win, IDCANCEL)));
    } else {
        DestroyWindow(win);
    }
    return 0;
}

void SimPlatform::DragAcceptFiles(WinId win, bool accept) {
    if (SimWindow* w = find(win); w && w->alive) {
        // As in Windows, the extended style is what says so.
        w->acceptsFiles = accept;
        w->exStyle = accept ? (w->exStyle | WS_EX_ACCEPTFILES) : (w->exStyle & ~WS_EX_ACCEPTFILES);
    }
}

bool SimPlatform::dropFiles(WinId win, const std::vector<std::string>& paths) {
    const SimWindow* w = find(win);
    if (!w || !w->alive || !w->visible || !IsWindowEnabled(topLevel(win))) {
        return false;
    }
    while (w && !(w->exStyle & WS_EX_ACCEPTFILES)) {
        w = w->parent ? find(w->parent) : nullptr;
    }
    if (!w || !w->alive) {
        return false;
    }
    const DropId drop = handle();
    drops_[drop] = paths;
    PostMessage(w->id, WM_DROPFILES, drop, 0);
    return true;
}

std::size_t SimPlatform::DroppedFileCount(DropId drop) {
    auto it = drops_.find(drop);
    if (it == drops_.end()) {
        fail("DragQueryFile on a drop that is finished or never was");
        return 0;
    }
    return it->second.size();
}

std::optional<std::string> SimPlatform::DroppedFile(DropId drop, std::size_t index) {
    auto it = drops_.find(drop);
    if (it == drops_.end()) {
        fail("DragQueryFile on a drop that is finished or never was");
        return std::nullopt;
    }
    if (index >= it->second.size()) {
        return std::nullopt;
    }
    ++droppedPathReads_;
    return it->second[index];
}

void SimPlatform::FinishDrop(DropId drop) {
    if (drops_.erase(drop) == 0) {
        fail("DragFinish on a drop that is finished or never was");
    }
}

bool SimPlatform::GetCursorPos(int* x, int* y) {
    *x = cursorX;
    *y = cursorY;
    return true;
}

unsigned SimPlatform::RegisterWindowMessage(const std::string& name) {
    if (name.empty()) {
        return 0;
    }
    if (machine_) {
        return machine_->registerMessage(name); // one number machine-wide
    }
    auto [it, added] = registered_.try_emplace(FoldCase(name), 0);
    if (added) {
        it->second = 0xC000 + static_cast<unsigned>(registered_.size() - 1);
    }
    return it->second;
}

void SimPlatform::AllowMessageFromShell(WinId win, unsigned msg) {
    const SimWindow* w = find(win);
    if (w && w->alive && w->parent == 0) {
        allowedFromShell_.insert({win, msg});
    }
}

bool SimPlatform::shellMessagePasses(WinId win, unsigned msg) const {
    return !elevated || allowedFromShell_.count({win, msg}) != 0;
}

// ---- One running copy

InstanceClaim SimPlatform::ClaimInstance(const std::string& name, WinId* window) {
    if (machine_) {
        return machine_->claim(this, name, window);
    }
    *window = 0;
    claimed_ = true;
    return InstanceClaim::First; // alone on its machine
}

void SimPlatform::PublishInstanceWindow(WinId window) {
    if (machine_) {
        machine_->publish(this, window);
    } else if (claimed_) {
        published_ = window;
    }
}

void SimPlatform::AllowForegroundTo(WinId window) {
    if (machine_) {
        machine_->allowForeground(this, machine_->processOf(window));
    }
}

void SimPlatform::BringToFront(WinId win) {
    WinId front = topLevel(win);
    if (!IsWindow(front)) {
        return;
    }
    // The window it last had active: the dialog it owns, and so on up the chain of owners.
    for (bool found = true; found;) {
        found = false;
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
            const SimWindow& o = **it;
            if (o.alive && o.visible && o.owner == front && o.parent == 0) {
                front = o.id;
                found = true;
                break;
            }
        }
    }
    SetForegroundWindow(front);
}

// ---- Timers, messages and the loop

void SimPlatform::SetTimer(WinId win, unsigned id, unsigned ms) {
    if (!IsWindow(win)) {
        return;
    }
    unsigned interval = std::max(ms, kTimerMinimum);
    for (Timer& t : timers_) {
        if (t.win == win && t.id == id) {
            t.interval = interval;
            t.due = now_ + interval;
            return;
        }
    }
    timers_.push_back({win, id, interval, now_ + interval});
}

void SimPlatform::KillTimer(WinId win, unsigned id) {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [&](const Timer& t) { return t.win == win && t.id == id; }),
                  timers_.end());
}

void SimPlatform::pump() {
    bool iconLast = false;
    for (std::size_t n = 0; !queue_.empty() || !sent_.empty() || icons_.hasFinished(); ++n) {
        if (n == kPumpLimit) {
            fail("message storm: the queue never empties");
            queue_.clear();
            sent_.clear();
            return;
        }
        // Each answer comes on a turn of the loop of its own, a posted message: what the shell
        // sent comes first, and what was posted meanwhile comes between two answers.
        if (sent_.empty() && icons_.hasFinished() && (!iconLast || queue_.empty())) {
            icons_.deliverOne();
            iconLast = true;
            continue;
        }
        iconLast = false;
        std::deque<Posted>& from = sent_.empty() ? queue_ : sent_;
        Posted p = from.front();
        from.pop_front();
        SendMessage(p.win, p.msg, p.w, p.l);
    }
}

void SimPlatform::sendFromOtherThread(WinId win, unsigned msg, MsgW w, MsgL l) {
    if (IsWindow(win)) {
        sent_.push_back({win, msg, w, l});
    }
}

void SimPlatform::advance(unsigned ms) {
    pump();
    const std::uint64_t end = now_ + ms;
    for (;;) {
        auto next = std::min_element(timers_.begin(), timers_.end(),
                                     [](const Timer& a, const Timer& b) { return a.due < b.due; });
        if (next == timers_.end() || next->due > end) {
            break;
        }
        now_ = next->due;
        next->due += next->interval;
        Timer fired = *next;
        deliver(fired.win, WM_TIMER, fired.id, 0);
        pump();
    }
    now_ = end;
}

int SimPlatform::RunMessageLoop() {
    // WM_QUIT comes out of the queue only after the messages posted before it.
    pump();
    if (!quitPending_) {
        return -1;
    }
    quitPending_ = false;
    return *quitCode_;
}

void SimPlatform::PostQuitMessage(int code) {
    quitCode_ = code;
    quitPending_ = true;
}

void SimPlatform::EndDialog(WinId dialog, int result) {
    SimWindow* w = find(dialog);
    if (!w || !w->alive || w->role != SimRole::Dialog || w->ended) {
        return;
    }
    w->ended = true;
    w->result = result;
    w->visible = false;
}

// ---- Accelerators

void SimPlatform::SetAccelerators(WinId win, AccelId accel) {
    if (accel == 0) {
        accelWindows_.erase(win);
    } else {
        accelWindows_[win] = accel;
    }
}

AccelId SimPlatform::accelerators(WinId win) const {
    auto it = accelWindows_.find(win);
    return it == accelWindows_.end() ? 0 : it->second;
}

bool SimPlatform::pressKey(WinId target, unsigned vk, bool ctrl, bool shift, bool alt) {
    for (const SimWindow* w = window(target); w && w->alive; w = window(w->parent)) {
        AccelId accel = accelerators(w->id);
        if (!accel) {
            continue;
        }
        auto table = accelTables_.find(accel);
        if (table == accelTables_.end()) {
            return false;
        }
        for (const res::AccelEntry& e : table->second) {
            // The program's tables name virtual keys only; a character entry would need the
            // keyboard layout, which the simulator does not have.
            if ((e.flags & FVIRTKEY) == 0) {
                fail("accelerator " + std::to_string(e.cmd) + " is given as a character");
                continue;
            }
            if (Matches(e, vk, ctrl, shift, alt)) {
                PostMessage(w->id, WM_COMMAND, MAKEWPARAM_(e.cmd, 1), 0);
                pump();
                return true;
            }
        }
        return false;
    }
    return false;
}

// ---- Menus

const SimMenu* SimPlatform::menu(MenuId menu) const {
    auto it = menus_.find(menu);
    return it == menus_.end() ? nullptr : &it->second;
}

std::size_t SimPlatform::liveMenus() const {
    return static_cast<std::size_t>(std::count_if(
        menus_.begin(), menus_.end(), [](const auto& m) { return !m.second.destroyed; }));
}

MenuId SimPlatform::CreatePopupMenu() {
    if (failCreatePopupMenu) {
        return 0;
    }
    MenuId id = handle();
    menus_[id] = SimMenu{};
    return id;
}

bool SimPlatform::AppendMenu(MenuId menu, unsigned flags, unsigned id, const std::string& text) {
    auto it = menus_.find(menu);
    if (failAppendMenu || it == menus_.end() || it->second.destroyed) {
        return false;
    }
    it->second.items.push_back({flags, id, (flags & MF_SEPARATOR) ? std::string() : text});
    return true;
}

bool SimPlatform::RemoveMenu(MenuId menu, unsigned position, unsigned flags) {
    auto it = menus_.find(menu);
    if (it == menus_.end() || it->second.destroyed) {
        return false;
    }
    auto& items = it->second.items;
    if (flags & MF_BYPOSITION) {
        if (position >= items.size()) {
            return false;
        }
        items.erase(items.begin() + position);
        return true;
    }
    auto item = std::find_if(items.begin(), items.end(),
                             [&](const SimMenuItem& i) { return i.id == position; });
    if (item == items.end()) {
        return false;
    }
    items.erase(item);
    return true;
}

bool SimPlatform::SetMenuItemBitmap(MenuId menu, unsigned id, BitmapId bitmap) {
    auto it = menus_.find(menu);
    if (it == menus_.end() || it->second.destroyed) {
        return false;
    }
    if (bitmap != 0 && (icons_.bitmap(bitmap) == nullptr || icons_.bitmap(bitmap)->deleted)) {
        fail("a menu item was given a bitmap that does not exist");
        return false;
    }
    for (SimMenuItem& item : it->second.items) {
        if (item.id == id && (item.flags & MF_SEPARATOR) == 0) {
            item.bitmap = bitmap;
            return true;
        }
    }
    return false;
}

void SimPlatform::DeleteBitmap(BitmapId bitmap) {
    for (const auto& [handle, m] : menus_) {
        if (m.destroyed) {
            continue;
        }
        for (const SimMenuItem& item : m.items) {
            if (item.bitmap == bitmap) {
                fail("a bitmap was freed while menu item " + std::to_string(item.id) +
                     " still shows it");
            }
        }
    }
    if (!icons_.remove(bitmap)) {
        fail("a bitmap was freed that is no live bitmap");
    }
}

bool SimPlatform::DestroyMenu(MenuId menu) {
    auto it = menus_.find(menu);
    if (it == menus_.end() || it->second.destroyed) {
        return false;
    }
    if (user_.isTracked(menu)) {
        // Wine frees the menu that its TrackPopupMenu goes on using.
        fail("a popup menu was destroyed while its loop was running");
    }
    it->second.destroyed = true;
    return true;
}

} // namespace qm::sim
