// Windows, messages, timers, the message loop, drag and drop, keys and the cursor.
#include "platform/sim/SimPlatform.h"

#include "platform/sim/SimInternal.h"
#include "platform/sim/SimText.h"

#include <algorithm>
#include <map>
#include <string>
#include <cstdint>
#include <utility>

namespace qm::sim {

namespace {

constexpr unsigned kTimerMinimum = 10; // USER_TIMER_MINIMUM
// More messages than this in one pump means a window keeps posting to itself.
constexpr std::size_t kPumpLimit = 100000;

bool Matches(const res::AccelEntry& e, unsigned vk, bool ctrl, bool shift, bool alt) {
    return e.key == vk && ((e.flags & FCONTROL) != 0) == ctrl &&
           ((e.flags & FSHIFT) != 0) == shift && ((e.flags & FALT) != 0) == alt;
}

} // namespace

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

WinId SimPlatform::topLevel(WinId win) const {
    const SimWindow* w = window(win);
    while (w && w->parent) {
        w = window(w->parent);
    }
    return w ? w->id : 0;
}

bool SimPlatform::onTaskbar(WinId win) const {
    constexpr unsigned WS_EX_TOOLWINDOW_ = 0x00000080;
    const SimWindow* w = window(win);
    return w && w->alive && w->visible && !w->parent && !(w->exStyle & WS_EX_TOOLWINDOW_) &&
           (!w->owner || (w->exStyle & WS_EX_APPWINDOW));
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
    hotKeys().dropWindow(*this, win); // a destroyed window's hotkeys are free again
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
    bool already = foreground_ == win;
    if (machine_) {
        if (!machine_->mayTakeForeground(this)) {
            return false;
        }
        already = already && machine_->foregroundProcess() == this;
        machine_->tookForeground(this);
    }
    // The window that stops being the active one hears it first, then the one that becomes
    // it, each with WM_NCACTIVATE; a window that is active already hears nothing.
    const WinId previous = foreground_;
    foreground_ = win;
    if (!already) {
        if (previous != 0 && previous != win) {
            deliver(previous, WM_NCACTIVATE, FALSE, 0);
        }
        deliver(win, WM_NCACTIVATE, TRUE, 0);
    }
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

MsgResult SimPlatform::DefaultProc(WinId win, unsigned msg, MsgW, MsgL l) {
    if (msg == WM_QUERYENDSESSION) {
        return TRUE; // the session may end
    }
    if (msg == WM_NCACTIVATE) {
        // The caption and the menu bar are drawn for the new state, hidden or not, unless the
        // caller says not to; the change of activation goes ahead either way.
        if (SimWindow* w = find(win); w && l != -1) {
            ++w->nonClientPaints;
        }
        return TRUE;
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
    for (std::size_t n = 0; !queue_.empty() || !sent_.empty() || icons_.hasFinished() ||
                            folders_.hasReady() || user_.reopenDue();
         ++n) {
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
        // A finished listing is a message the worker posted: after what was posted before it.
        if (sent_.empty() && queue_.empty() && folders_.hasReady()) {
            folders_.deliverOne();
            continue;
        }
        if (sent_.empty() && queue_.empty()) {
            user_.reopenInnermost(); // the keys that ReopenSubmenu posted
            continue;
        }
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

} // namespace qm::sim
