#include "platform/sim/SimUser.h"

#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimInternal.h"
#include "platform/sim/SimText.h"
#include "platform/Utf.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qm::sim {

namespace {

constexpr unsigned BS_GROUPBOX_ = 0x07;
constexpr unsigned LBS_NOTIFY_ = 0x0001;
constexpr unsigned LBS_WANTKEYBOARDINPUT_ = 0x0400;
constexpr unsigned LBN_SELCHANGE_ = 1;
constexpr unsigned VK_UP_ = 0x26, VK_DOWN_ = 0x28;

} // namespace

// ---- SimDialog

SimDialog::SimDialog(SimPlatform& os, unsigned templateId, const res::DialogTemplate* tmpl,
                     WinId window, SimSheet* sheet)
    : os_(os), templateId_(templateId), template_(tmpl), window_(window), sheet_(sheet) {}

std::string SimDialog::caption() const {
    return os_.GetWindowText(window_);
}

const SimWindow* SimDialog::control(unsigned id) const {
    WinId c = os_.GetDlgItem(window_, id);
    if (!c) {
        os_.fail((sheet_ ? "page " : "dialog ") + std::to_string(templateId_) + ": no control " +
                 std::to_string(id));
        return nullptr;
    }
    return os_.window(c);
}

std::string SimDialog::text(unsigned id) const {
    const SimWindow* c = control(id);
    return c ? c->text : std::string();
}

bool SimDialog::checked(unsigned id) const {
    const SimWindow* c = control(id);
    return c && c->check == BST_CHECKED;
}

bool SimDialog::enabled(unsigned id) const {
    const SimWindow* c = control(id);
    return c && c->enabled;
}

bool SimDialog::visible(unsigned id) const {
    const SimWindow* c = control(id);
    return c && c->visible;
}

std::vector<std::string> SimDialog::listItems(unsigned id) const {
    const SimWindow* c = control(id);
    return c ? c->items : std::vector<std::string>();
}

int SimDialog::listSelection(unsigned id) const {
    const SimWindow* c = control(id);
    return c ? c->selection : -1;
}

bool SimDialog::ended() const {
    const SimWindow* w = os_.window(window_);
    return w && w->ended;
}

int SimDialog::result() const {
    const SimWindow* w = os_.window(window_);
    return w ? w->result : 0;
}

SimWindow* SimDialog::target(unsigned id, const char* action) {
    std::string where = (sheet_ ? "page " : "dialog ") + std::to_string(templateId_) + ": " +
                        action + " control " + std::to_string(id);
    bool closed = sheet_ ? sheet_->ended() : ended();
    if (closed || !os_.IsWindow(window_)) {
        os_.fail(where + " after the window closed");
        return nullptr;
    }
    // A window under a modal box of its own takes no input, as in Windows.
    if (!os_.IsWindowEnabled(os_.topLevel(window_))) {
        os_.fail(where + " while a modal window is open over it");
        return nullptr;
    }
    const SimWindow* c = control(id);
    if (!c) {
        return nullptr;
    }
    if (!c->visible || !c->enabled) {
        os_.fail(where + ", which is " + (c->visible ? "disabled" : "hidden"));
        return nullptr;
    }
    return os_.find(c->id);
}

// What the modal loop does between two of the user's actions: it delivers what was posted, and
// a quit that was posted ends it, leaving the quit to the loop outside.
void SimDialog::settle() {
    os_.pump();
    if (!os_.quitPending()) {
        return;
    }
    if (sheet_) {
        if (!sheet_->ended()) {
            sheet_->close(IDCANCEL);
        }
    } else if (!ended()) {
        os_.EndDialog(window_, IDCANCEL);
    }
}

SimWindow* SimDialog::editTarget(unsigned id, const char* action) {
    SimWindow* c = target(id, action);
    if (c && !IsClass(*c, "Edit")) {
        os_.fail("dialog " + std::to_string(templateId_) + ": control " + std::to_string(id) +
                 " is a " + c->className + ", not an edit control");
        return nullptr;
    }
    return c;
}

void SimDialog::notifyChange(const SimWindow& edit) {
    os_.SendMessage(edit.parent, WM_COMMAND, MAKEWPARAM_(edit.ctrlId, EN_CHANGE),
                    static_cast<MsgL>(edit.id));
}

void SimDialog::type(unsigned id, const std::string& text) {
    SimWindow* c = editTarget(id, "typing into");
    if (!c) {
        return;
    }
    c->text = text;
    c->caret = text.size();
    notifyChange(*c);
    settle();
}

void SimDialog::typeKeys(unsigned id, const std::string& text) {
    for (const std::string& key : Characters(text)) {
        SimWindow* c = editTarget(id, "typing into");
        if (!c) {
            return;
        }
        std::size_t at = std::min(c->caret, c->text.size());
        c->text.insert(at, key);
        c->caret = at + key.size();
        notifyChange(*c);
        settle();
    }
}

void SimDialog::pressHotKey(unsigned id, const std::vector<unsigned>& held, unsigned vk) {
    SimWindow* c = target(id, "pressing keys in");
    if (!c) {
        return;
    }
    if (!IsClass(*c, "msctls_hotkey32")) {
        os_.fail("dialog " + std::to_string(templateId_) + ": control " + std::to_string(id) +
                 " is no hot key control");
        return;
    }
    constexpr unsigned kShift = 0x10, kControl = 0x11, kMenu = 0x12, kBack = 0x08;
    if ((vk >= kShift && vk <= kMenu) || vk == 0x5B || vk == 0x5C || (vk >= 0xA0 && vk <= 0xA5)) {
        return; // a modifier alone shows while held and is gone once let go
    }
    unsigned flags = 0;
    for (unsigned key : held) {
        flags |= key == kShift ? 0x01u : key == kControl ? 0x02u : key == kMenu ? 0x04u : 0u;
    }
    if (vk == kBack && flags == 0) {
        c->hotkey = 0;
    } else {
        c->hotkey = vk | (flags | (SimPlatform::ExtendedKey(vk) ? 0x08u : 0u)) << 8;
    }
    notifyChange(*c);
    settle();
}

void SimDialog::click(unsigned id) {
    SimWindow* c = target(id, "clicking");
    if (!c) {
        return;
    }
    if (!IsClass(*c, "Button") || (c->style & kButtonTypeMask) == BS_GROUPBOX_) {
        os_.fail("dialog " + std::to_string(templateId_) + ": control " + std::to_string(id) +
                 " is no button");
        return;
    }
    os_.SendMessage(c->id, BM_CLICK, 0, 0);
    settle();
}

bool SimDialog::dropFiles(unsigned id, const std::vector<std::string>& paths) {
    WinId over = window_;
    if (id != 0) {
        const SimWindow* c = control(id);
        if (!c) {
            return false;
        }
        over = c->id;
    }
    const bool taken = os_.dropFiles(over, paths);
    settle();
    return taken;
}

void SimDialog::selectRow(unsigned id, int row) {
    SimWindow* c = target(id, "selecting a row of");
    if (!c) {
        return;
    }
    bool list = IsClass(*c, "ListBox");
    if (!list && !IsClass(*c, "ComboBox")) {
        os_.fail("dialog " + std::to_string(templateId_) + ": control " + std::to_string(id) +
                 " is no list");
        return;
    }
    if (row < 0 || row >= static_cast<int>(c->items.size())) {
        os_.fail("dialog " + std::to_string(templateId_) + ": list " + std::to_string(id) +
                 " has no row " + std::to_string(row));
        return;
    }
    // The user scrolls to the row first, if need be.
    os_.selectListRow(*c, row);
    // A list box reports the user's selection only when it was made with LBS_NOTIFY.
    if (!list || (c->style & LBS_NOTIFY_)) {
        os_.SendMessage(c->parent, WM_COMMAND,
                        MAKEWPARAM_(c->ctrlId, list ? LBN_SELCHANGE_ : CBN_SELCHANGE),
                        static_cast<MsgL>(c->id));
    }
    settle();
}

SimWindow* SimDialog::listTarget(unsigned id, const char* action) {
    SimWindow* c = target(id, action);
    if (c && !IsClass(*c, "ListBox")) {
        os_.fail("dialog " + std::to_string(templateId_) + ": control " + std::to_string(id) +
                 " is no list box");
        return nullptr;
    }
    return c;
}

void SimDialog::doubleClickRow(unsigned id, int row) {
    const SimWindow* c = listTarget(id, "double-clicking a row of");
    if (!c) {
        return;
    }
    const WinId list = c->id;
    selectRow(id, row);
    // The first press may have opened something over the dialog, or closed it.
    c = os_.window(list);
    if (!c || !c->alive || !os_.IsWindowEnabled(os_.topLevel(window_))) {
        return;
    }
    if (c->style & LBS_NOTIFY_) {
        os_.SendMessage(c->parent, WM_COMMAND, MAKEWPARAM_(c->ctrlId, LBN_DBLCLK),
                        static_cast<MsgL>(c->id));
    }
    settle();
}

void SimDialog::pressListKey(unsigned id, unsigned vk) {
    SimWindow* c = listTarget(id, "pressing a key in");
    if (!c) {
        return;
    }
    const WinId list = c->id;
    if (c->style & LBS_WANTKEYBOARDINPUT_) {
        const int caret = c->selection < 0 ? 0 : c->selection;
        const MsgResult answer =
            os_.SendMessage(c->parent, WM_VKEYTOITEM, MAKEWPARAM_(vk, static_cast<unsigned>(caret)),
                            static_cast<MsgL>(list));
        c = os_.find(list);
        if (answer == -2 || !c || !c->alive) {
            settle();
            return;
        }
    }
    const int count = static_cast<int>(c->items.size());
    int row = c->selection;
    if (vk == VK_UP_ && count > 0) {
        row = row <= 0 ? 0 : row - 1;
    } else if (vk == VK_DOWN_ && count > 0) {
        row = row < 0 ? 0 : (row + 1 < count ? row + 1 : row);
    }
    if (row != c->selection) {
        os_.selectListRow(*c, row);
        if (c->style & LBS_NOTIFY_) {
            os_.SendMessage(c->parent, WM_COMMAND, MAKEWPARAM_(c->ctrlId, LBN_SELCHANGE_),
                            static_cast<MsgL>(list));
        }
    }
    settle();
}

// ---- SimSheet

SimSheet::SimSheet(SimPlatform& os, const SheetSpec& spec, WinId window)
    : os_(os), spec_(spec), window_(window), pages_(spec.pages.size()), current_(spec.startPage),
      none_(std::make_unique<SimDialog>(os, 0, nullptr, 0, this)) {}

bool SimSheet::ended() const {
    return ended_;
}

SimDialog& SimSheet::page(std::size_t i) {
    if (!isCreated(i)) {
        os_.fail("sheet: page " + std::to_string(i) + " has not been created");
        return *none_;
    }
    return *pages_[i];
}

bool SimSheet::create(std::size_t i) {
    const PageSpec& ps = spec_.pages[i];
    const res::DialogTemplate* tmpl = SimPlatform::resources().Dialog(ps.templateId);
    if (!tmpl || !ps.sink) {
        return false;
    }
    WinId win = os_.buildDialog(SimRole::Page, ps.templateId, *tmpl, window_, 0, ps.sink);
    if (!win) {
        return false;
    }
    pages_[i] = std::make_unique<SimDialog>(os_, ps.templateId, tmpl, win, this);
    return true;
}

bool SimSheet::show(std::size_t i) {
    if (!isCreated(i) && !create(i)) {
        return false;
    }
    if (current_ != i && isCreated(current_)) {
        os_.ShowWindow(pages_[current_]->window(), SW_HIDE);
    }
    current_ = i;
    os_.ShowWindow(pages_[i]->window(), SW_SHOW);
    spec_.pages[i].sink->OnPageSetActive();
    return true;
}

bool SimSheet::usable(const char* action) {
    if (ended_) {
        os_.fail(std::string("sheet: ") + action + " after the sheet closed");
        return false;
    }
    if (!os_.IsWindowEnabled(window_)) {
        os_.fail(std::string("sheet: ") + action + " while a modal window is open over it");
        return false;
    }
    return true;
}

bool SimSheet::tab(std::size_t i) {
    if (!usable("tab")) {
        return false;
    }
    if (i >= pageCount()) {
        os_.fail("sheet: there is no tab " + std::to_string(i));
        return false;
    }
    if (i == current_) {
        return true;
    }
    bool moved = spec_.pages[current_].sink->OnPageKillActive() && show(i);
    settle();
    return moved;
}

// Delivers what the user's step posted; a quit posted meanwhile ends the sheet, as it ends the
// real sheet's modal loop.
void SimSheet::settle() {
    os_.pump();
    if (os_.quitPending() && !ended_) {
        close(IDCANCEL);
    }
}

bool SimSheet::ok() {
    if (!usable("OK")) {
        return false;
    }
    bool closed = spec_.pages[current_].sink->OnPageKillActive();
    if (closed) {
        for (std::size_t i = 0; i < pages_.size(); ++i) {
            if (isCreated(i)) {
                spec_.pages[i].sink->OnPageApply();
            }
        }
        close(IDOK);
    }
    settle();
    return closed;
}

void SimSheet::cancel() {
    if (!usable("Cancel")) {
        return;
    }
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (isCreated(i)) {
            spec_.pages[i].sink->OnPageReset();
        }
    }
    close(IDCANCEL);
    os_.pump();
}

// ---- SimUser

SimUser::SimUser(SimPlatform& os)
    : os_(os), handler_([](const std::string& what) {
          std::fprintf(stderr, "simulated platform: %s\n", what.c_str());
          std::abort();
      }) {}

void SimUser::setUnscriptedHandler(std::function<void(const std::string&)> handler) {
    handler_ = std::move(handler);
}

void SimUser::fail(const std::string& what) {
    handler_(what);
}

void SimUser::onDialog(unsigned templateId, std::function<void(SimDialog&)> script) {
    dialogScripts_.push_back({templateId, std::move(script)});
}

void SimUser::onSheet(std::function<void(SimSheet&)> script) {
    sheetScripts_.push_back(std::move(script));
}

void SimUser::onMessageBox(std::function<int(const SimMessageBox&)> script) {
    boxScripts_.push_back(std::move(script));
}

void SimUser::answerMessageBox(int result) {
    onMessageBox([result](const SimMessageBox&) { return result; });
}

void SimUser::pickMenuItem(unsigned command) {
    menuScripts_.push_back({"menu: pick " + std::to_string(command),
                            [command](const SimShownMenu&) { return command; }, std::nullopt});
}

void SimUser::rightClickMenuItem(unsigned command) {
    menuScripts_.push_back(
        {"menu: right click on " + std::to_string(command),
         [command](const SimShownMenu& m) { return (m.flags & TPM_RIGHTBUTTON_) ? command : 0u; },
         std::nullopt});
}

void SimUser::dismissMenu() {
    menuScripts_.push_back({"menu: dismiss", [](const SimShownMenu&) { return 0u; }, std::nullopt});
}

void SimUser::onMenu(std::function<unsigned(const SimShownMenu&)> script) {
    menuScripts_.push_back({"menu script", std::move(script), std::nullopt});
}

void SimUser::typeInMenu(const std::string& keys) {
    menuScripts_.push_back({"menu: type " + keys, nullptr, Utf8ToUtf16(keys)});
}

void SimUser::onFileDialog(
    std::function<std::optional<std::string>(const FileDialogSpec&)> script) {
    fileScripts_.push_back(std::move(script));
}

void SimUser::chooseFile(std::optional<std::string> path) {
    onFileDialog([path](const FileDialogSpec&) { return path; });
}

std::vector<std::string> SimUser::pendingScripts() const {
    std::vector<std::string> pending;
    for (const DialogScript& s : dialogScripts_) {
        pending.push_back("dialog " + std::to_string(s.templateId));
    }
    for (std::size_t i = 0; i < sheetScripts_.size(); ++i) {
        pending.push_back("property sheet");
    }
    for (std::size_t i = 0; i < boxScripts_.size(); ++i) {
        pending.push_back("message box");
    }
    for (const MenuScript& s : menuScripts_) {
        pending.push_back(s.what);
    }
    for (std::size_t i = 0; i < fileScripts_.size(); ++i) {
        pending.push_back("file dialog");
    }
    return pending;
}

void SimUser::failDialog(unsigned templateId, bool fail) {
    auto it = std::find(failingDialogs_.begin(), failingDialogs_.end(), templateId);
    if (fail && it == failingDialogs_.end()) {
        failingDialogs_.push_back(templateId);
    } else if (!fail && it != failingDialogs_.end()) {
        failingDialogs_.erase(it);
    }
}

} // namespace qm::sim
