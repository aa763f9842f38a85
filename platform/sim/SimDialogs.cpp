// Modal dialogs, property sheets, message boxes and file dialogs, and where they open.
#include "platform/sim/SimPlatform.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qm::sim {

namespace {

constexpr unsigned DS_CONTROL_ = 0x0400;
constexpr int IDABORT_ = 3, IDRETRY_ = 4, IDIGNORE_ = 5, IDYES_ = 6, IDNO_ = 7;
constexpr int IDTRYAGAIN_ = 10, IDCONTINUE_ = 11;

// The answers the buttons of a message box type can give, the first being the one of a user
// who commits to nothing (Esc, or the only button).
std::vector<int> Answers(unsigned type) {
    switch (type & 0x0F) {
    case 0:
        return {IDOK};
    case 1:
        return {IDCANCEL, IDOK};
    case 2:
        return {IDABORT_, IDRETRY_, IDIGNORE_};
    case 3:
        return {IDCANCEL, IDYES_, IDNO_};
    case 4:
        return {IDNO_, IDYES_};
    case 5:
        return {IDCANCEL, IDRETRY_};
    case 6:
        return {IDCANCEL, IDTRYAGAIN_, IDCONTINUE_};
    }
    return {IDOK};
}

bool Offers(unsigned type, int answer) {
    for (int a : Answers(type)) {
        if (a == answer) {
            return true;
        }
    }
    return false;
}

// A modal window disables its owner for as long as it is open, as Windows does.
class OwnerDisabled {
  public:
    OwnerDisabled(SimPlatform& os, WinId parent) : os_(os), owner_(os.topLevel(parent)) {
        if (owner_ && os_.IsWindowEnabled(owner_)) {
            os_.EnableWindow(owner_, false);
        } else {
            owner_ = 0;
        }
    }
    ~OwnerDisabled() {
        if (owner_) {
            os_.EnableWindow(owner_, true);
        }
    }
    OwnerDisabled(const OwnerDisabled&) = delete;
    OwnerDisabled& operator=(const OwnerDisabled&) = delete;

  private:
    SimPlatform& os_;
    WinId owner_;
};

int Scale(int value, unsigned dpi) {
    return static_cast<int>((static_cast<long long>(value) * dpi + 48) / 96);
}
// A dialog of cx × cy dialog units, frame included, in pixels at `dpi`: the template font's
// base units are 6 × 12 pixels at 96 DPI, and caption and borders add 8 × 31.
std::pair<int, int> DialogPixels(int cx, int cy, unsigned dpi) {
    return {Scale((cx * 6 + 2) / 4 + 8, dpi), Scale((cy * 12 + 4) / 8 + 31, dpi)};
}

} // namespace

// ---- Placement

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

void SimPlatform::EndDialog(WinId dialog, int result) {
    SimWindow* w = find(dialog);
    if (!w || !w->alive || w->role != SimRole::Dialog || w->ended) {
        return;
    }
    w->ended = true;
    w->result = result;
    w->visible = false;
}

// ---- SimUser: the modal calls

int SimUser::runDialog(unsigned templateId, WinId parent, WindowSink* sink) {
    const res::DialogTemplate* tmpl = SimPlatform::resources().Dialog(templateId);
    if (!tmpl || !sink || (parent && !os_.IsWindow(parent)) ||
        std::find(failingDialogs_.begin(), failingDialogs_.end(), templateId) !=
            failingDialogs_.end()) {
        return -1;
    }
    std::size_t record = dialogs_.size();
    dialogs_.push_back({templateId, parent, -1});
    OwnerDisabled owner(os_, parent);
    WinId win = os_.buildDialog(SimRole::Dialog, templateId, *tmpl, 0, os_.topLevel(parent), sink);
    if (!win) {
        return -1;
    }
    SimWindow* w = os_.find(win);
    std::string name = "dialog " + std::to_string(templateId);
    // A dialog that ended itself while initialising was never shown to the user.
    if (!w->ended) {
        os_.placeOver(win, parent);
        os_.ShowWindow(win, SW_SHOW);
        std::function<void(SimDialog&)> script;
        if (dialogScripts_.empty()) {
            fail(name + " opened with no script");
        } else if (dialogScripts_.front().templateId != templateId) {
            fail(name + " opened, but the next dialog script is for dialog " +
                 std::to_string(dialogScripts_.front().templateId));
        } else {
            script = std::move(dialogScripts_.front().run);
            dialogScripts_.pop_front();
        }
        if (script) {
            SimDialog dialog(os_, templateId, tmpl, win);
            script(dialog);
            if (!w->ended && os_.quitPending()) {
                os_.EndDialog(win, IDCANCEL);
            }
            // A dialog destroyed with its owner has closed too.
            if (!w->ended && w->alive) {
                fail(name + ": the script returned with the dialog still open");
            }
        }
        if (!w->ended) {
            os_.EndDialog(win, IDCANCEL);
        }
    }
    int result = w->alive ? w->result : IDCANCEL;
    os_.DestroyWindow(win);
    dialogs_[record].result = result;
    return result;
}

int SimUser::runSheet(const SheetSpec& spec) {
    sheets_.push_back(spec);
    if (failSheets_) {
        return -1;
    }
    if (spec.pages.empty() || spec.startPage >= spec.pages.size() ||
        (spec.parent && !os_.IsWindow(spec.parent))) {
        return -1;
    }
    for (const PageSpec& p : spec.pages) {
        if (!p.sink || !SimPlatform::resources().Dialog(p.templateId)) {
            return -1;
        }
    }
    OwnerDisabled owner(os_, spec.parent);
    WinId win =
        os_.newWindow(SimRole::Sheet, 0, WS_POPUP | WS_CAPTION | WS_SYSMENU, spec.caption, nullptr);
    SimWindow* w = os_.find(win);
    w->owner = os_.topLevel(spec.parent);
    w->exStyle = spec.exStyle;
    if (spec.flags & PSH_USEICONID) {
        // The icon in its two sizes for the DPI: the large one of the task switcher, the small
        // one of the caption.
        w->iconId = spec.iconId;
        w->bigIcon = os_.LoadIconAtSize(spec.iconId, os_.IconSize(win));
        w->smallIcon = os_.LoadIconAtSize(spec.iconId, os_.SmallIconSize(win));
    }
    SimSheet sheet(os_, spec, win);
    int result = -1;
    if (sheet.show(spec.startPage)) {
        os_.placeSheet(win, spec);
        os_.ShowWindow(win, SW_SHOW);
        if (sheetScripts_.empty()) {
            fail("property sheet \"" + spec.caption + "\" opened with no script");
        } else {
            std::function<void(SimSheet&)> script = std::move(sheetScripts_.front());
            sheetScripts_.pop_front();
            script(sheet);
            if (!sheet.ended() && (os_.quitPending() || !os_.IsWindow(win))) {
                sheet.close(IDCANCEL); // a quit, or its owner destroyed, ends its loop
            }
            if (!sheet.ended()) {
                fail("property sheet: the script returned with the sheet still open");
            }
        }
        if (!sheet.ended()) {
            sheet.cancel();
        }
        result = sheet.result();
    }
    os_.DestroyWindow(win);
    return result;
}

int SimUser::runMessageBox(WinId owner, const std::string& text, const std::string& caption,
                           unsigned type) {
    std::size_t record = messageBoxes_.size();
    messageBoxes_.push_back({owner, text, caption, type, 0});
    OwnerDisabled disabled(os_, owner);
    std::string name = "message box \"" + text + "\"";
    int result = Answers(type).front();
    // The box's modal loop delivers what is posted while it waits, before and after each of
    // the user's steps. A quit ends it before the user can answer, as it ends Windows' modal
    // loops, and is left to the loop outside.
    os_.pump();
    if (os_.quitPending()) {
        result = 0;
    } else if (boxScripts_.empty()) {
        fail(name + " opened with no script");
    } else {
        std::function<int(const SimMessageBox&)> script = std::move(boxScripts_.front());
        boxScripts_.pop_front();
        SimMessageBox box = messageBoxes_[record];
        int answer = script(box);
        if (os_.quitPending()) {
            result = 0; // the script's own steps ended the box's loop before any answer
        } else if (Offers(type, answer)) {
            result = answer;
        } else {
            fail(name + ": its buttons cannot answer " + std::to_string(answer));
        }
        os_.pump();
    }
    messageBoxes_[record].result = result;
    return result;
}

std::optional<std::string> SimUser::runFileDialog(const FileDialogSpec& spec) {
    std::size_t record = fileDialogs_.size();
    fileDialogs_.push_back({spec, std::nullopt});
    OwnerDisabled owner(os_, spec.owner);
    std::optional<std::string> result;
    if (os_.quitPending()) {
        // A quit ends the dialog's loop before the user chooses anything.
    } else if (fileScripts_.empty()) {
        fail("file dialog opened with no script");
    } else {
        auto script = std::move(fileScripts_.front());
        fileScripts_.pop_front();
        result = script(spec);
    }
    fileDialogs_[record].result = result;
    return result;
}

} // namespace qm::sim
