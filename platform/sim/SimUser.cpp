#include "platform/sim/SimUser.h"

#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qm::sim {

namespace {

constexpr unsigned kButtonTypeMask = 0x0F;
constexpr unsigned BS_GROUPBOX_ = 0x07;
constexpr unsigned LBS_NOTIFY_ = 0x0001;
constexpr unsigned LBS_WANTKEYBOARDINPUT_ = 0x0400;
constexpr unsigned LBN_SELCHANGE_ = 1;
constexpr unsigned VK_UP_ = 0x26, VK_DOWN_ = 0x28;
constexpr unsigned MF_GRAYED_ = 0x0001;
constexpr unsigned MF_DISABLED_ = 0x0002;
constexpr unsigned MF_BITMAP_ = 0x0004;
constexpr unsigned MF_POPUP_ = 0x0010;
constexpr unsigned MF_OWNERDRAW_ = 0x0100;
constexpr unsigned TPM_RIGHTBUTTON_ = 0x0002;
constexpr unsigned TPM_CENTERALIGN_ = 0x0004;
constexpr unsigned TPM_RIGHTALIGN_ = 0x0008;
constexpr unsigned TPM_VCENTERALIGN_ = 0x0010;
constexpr unsigned TPM_BOTTOMALIGN_ = 0x0020;
constexpr unsigned TPM_VERTICAL_ = 0x0040;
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

bool Choosable(const SimMenuItem& item) {
    return (item.flags & (MF_SEPARATOR | MF_POPUP_ | MF_GRAYED_ | MF_DISABLED_ | MF_BITMAP_ |
                          MF_OWNERDRAW_)) == 0;
}

bool Overlap(const ScreenRect& a, const ScreenRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const ScreenRect& inner, const ScreenRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

int Scaled(int px, unsigned dpi) {
    return static_cast<int>((static_cast<long long>(px) * dpi + 48) / 96);
}

// A menu's text as the menu font draws it at 96 DPI: 7 pixels for a character of the narrow
// forms (ASCII, half-width katakana), 13 for the others; the mnemonic's & takes no room.
int TextWidth(const std::string& text) {
    int width = 0;
    for (const std::string& c : Characters(text)) {
        if (c == "&") {
            continue;
        }
        const auto b = [&](std::size_t i) { return static_cast<unsigned char>(c[i]); };
        const bool halfKana = c.size() == 3 && b(0) == 0xEF &&
                              ((b(1) == 0xBD && b(2) >= 0xA1) || (b(1) == 0xBE && b(2) <= 0x9F));
        width += c.size() == 1 || halfKana ? 7 : 13;
    }
    return width;
}

// The rows of a popup menu with its top left corner at (0, 0) and the menu's size, as Windows
// lays out a themed menu at `dpi`: a 3-pixel frame, rows of 22 pixels (separators 9), the
// text between a 28-pixel gutter for the check mark or bitmap and a 28-pixel margin.
std::vector<ScreenRect> MenuRows(const std::vector<SimMenuItem>& items, unsigned dpi, int* cx,
                                 int* cy) {
    const int frame = Scaled(3, dpi);
    int text = 0;
    for (const SimMenuItem& item : items) {
        text = std::max(text, TextWidth(item.text));
    }
    *cx = 2 * frame + Scaled(28 + text + 28, dpi);
    std::vector<ScreenRect> rows;
    int y = frame;
    for (const SimMenuItem& item : items) {
        const int height = Scaled(item.flags & MF_SEPARATOR ? 9 : 22, dpi);
        rows.push_back({frame, y, *cx - frame, y + height});
        y += height;
    }
    *cy = y + frame;
    return rows;
}

bool IsClass(const SimWindow& w, const char* name) {
    return EqualsNoCase(w.className, name);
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

} // namespace

ScreenRect PlaceMenu(int cx, int cy, unsigned flags, int x, int y, const ScreenRect& area,
                     const ScreenRect& work, const ScreenRect* exclude, bool wine) {
    int left = x, top = y;
    if (flags & TPM_RIGHTALIGN_) {
        left -= cx;
    } else if (flags & TPM_CENTERALIGN_) {
        left -= cx / 2;
    }
    if (flags & TPM_BOTTOMALIGN_) {
        top -= cy;
    } else if (flags & TPM_VCENTERALIGN_) {
        top -= cy / 2;
    }
    // Along one axis: the menu's low edge `low` and its size against the bounds, its
    // anchor at `at`.
    auto keepOn = [wine](int low, int size, int at, int lowBound, int highBound) {
        if (wine) {
            low = std::min(low, highBound - size);
            return std::max(low, lowBound);
        }
        if (low + size > highBound) {
            low = at - size >= lowBound ? at - size : highBound - size;
        }
        if (low < lowBound) {
            low = at + size <= highBound ? at : lowBound;
        }
        return low;
    };
    const ScreenRect& bounds = wine ? work : area;
    left = keepOn(left, cx, x, bounds.left, bounds.right);
    top = keepOn(top, cy, y, bounds.top, bounds.bottom);
    ScreenRect menu{left, top, left + cx, top + cy};
    if (wine || !exclude) {
        return menu;
    }
    const ScreenRect clear{std::max(exclude->left, area.left), std::max(exclude->top, area.top),
                           std::min(exclude->right, area.right),
                           std::min(exclude->bottom, area.bottom)};
    if (clear.left >= clear.right || clear.top >= clear.bottom || !Overlap(menu, clear)) {
        return menu;
    }
    const bool vertical = (flags & TPM_VERTICAL_) != 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const bool alongY = (attempt < 2) == vertical;
        // The side the alignment asks for first, the other one second.
        const bool before = ((alongY ? flags & TPM_BOTTOMALIGN_ : flags & TPM_RIGHTALIGN_) != 0) ==
                            (attempt % 2 == 0);
        ScreenRect moved = menu;
        if (alongY) {
            moved.top = before ? clear.top - cy : clear.bottom;
            moved.bottom = moved.top + cy;
        } else {
            moved.left = before ? clear.left - cx : clear.right;
            moved.right = moved.left + cx;
        }
        if (Inside(moved, area) && !Overlap(moved, clear)) {
            return moved;
        }
    }
    return menu;
}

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
    c->selection = row;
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
        c->selection = row;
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
                            [command](const SimShownMenu&) { return command; }});
}

void SimUser::rightClickMenuItem(unsigned command) {
    menuScripts_.push_back(
        {"menu: right click on " + std::to_string(command),
         [command](const SimShownMenu& m) { return (m.flags & TPM_RIGHTBUTTON_) ? command : 0u; }});
}

void SimUser::dismissMenu() {
    menuScripts_.push_back({"menu: dismiss", [](const SimShownMenu&) { return 0u; }});
}

void SimUser::onMenu(std::function<unsigned(const SimShownMenu&)> script) {
    menuScripts_.push_back({"menu script", std::move(script)});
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
    os_.find(win)->owner = os_.topLevel(spec.parent);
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

bool SimUser::runMenu(MenuId menu, unsigned flags, int x, int y, WinId owner,
                      const ScreenRect* exclude) {
    const SimMenu* m = os_.menu(menu);
    if (!m || m->destroyed) {
        return false;
    }
    // The program icons of a menu are drawn for its owner by the backend's window procedure,
    // which frames and views have and dialogs do not.
    const SimWindow* drawer = os_.window(owner);
    const bool canDraw = drawer != nullptr && drawer->alive &&
                         (drawer->role == SimRole::Frame || drawer->role == SimRole::View);
    for (const SimMenuItem& item : m->items) {
        if (item.bitmap != 0 && !canDraw) {
            fail("a menu with icons was shown for an owner that does not draw them");
            break;
        }
    }
    std::size_t record = shownMenus_.size();
    SimShownMenu shownNow;
    shownNow.menu = menu;
    shownNow.items = m->items;
    shownNow.flags = flags;
    shownNow.x = x;
    shownNow.y = y;
    shownNow.owner = owner;
    if (exclude) {
        shownNow.exclude = *exclude;
    }
    if (!os_.monitors.empty()) {
        const std::size_t at = os_.monitorAt(x, y);
        int cx = 0, cy = 0;
        shownNow.rows = MenuRows(m->items, os_.monitorDpi(at), &cx, &cy);
        const SimMonitor& monitor = os_.monitors[at];
        // A menu taller than the screen scrolls within it (Windows: the monitor, Wine: the
        // work area).
        cy = std::min(cy, (os_.wineMenuPlacement ? monitor.work : monitor.area).Height());
        shownNow.screen = PlaceMenu(cx, cy, flags, x, y, monitor.area, monitor.work, exclude,
                                    os_.wineMenuPlacement);
        for (ScreenRect& row : shownNow.rows) {
            row = {row.left + shownNow.screen.left, row.top + shownNow.screen.top,
                   row.right + shownNow.screen.left, row.bottom + shownNow.screen.top};
        }
    }
    shownMenus_.push_back(std::move(shownNow));
    // The item under a point of the screen, -1 for none (outside, on the frame).
    auto itemAt = [&](int px, int py) {
        const SimShownMenu& shown = shownMenus_[record];
        for (std::size_t i = 0; i < shown.rows.size(); ++i) {
            if (shown.rows[i].Contains(px, py)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    tracked_.push_back(menu);
    menuEnding_ = false;
    endingPress_.reset();
    unsigned chosen = 0;
    // The menu's modal loop delivers what is posted while it is open; the choice itself is
    // posted once the menu has closed. Unlike a dialog's, it does not end on WM_QUIT: it takes
    // the quit out of the queue like any other message and drops it, and stays open (Wine's
    // loop does so; Windows documents nothing else). EndMenu closes it: the request reaches
    // the loop through the menu's window, ahead of a quit, which comes out of a queue only once
    // it is otherwise empty; a menu whose owner is gone has lost its window and the request
    // with it, and then drops the quit too.
    auto settle = [&] {
        os_.pump();
        const bool ended = menuEnding_ && os_.IsWindow(owner);
        if (!ended && os_.dropQuit()) {
            ++quitsLostInMenus_;
        }
    };
    SimTray& tray = os_.tray();
    // The pointer rests on the icon that opened the menu: a tip the shell would show there
    // covers the menu. The shell's tip takes far longer to come than the loop takes to
    // deliver what was posted before the menu opened, so it is judged from then on.
    auto noteTip = [&] { shownMenus_[record].tipShown |= tray.anyTipShows(); };
    settle();
    noteTip();
    std::optional<SimInput> press;
    int pressedItem = -1; // the item a press on the menu went to
    bool onMenu = false;
    while (!menuEnding_ && !press && !chosen && tray.hasInput()) {
        SimInput in = tray.takeInput();
        if (in.time > os_.now()) {
            os_.advance(static_cast<unsigned>(in.time - os_.now()));
        }
        if (in.recorded == SimInput::Recorded::Callback) {
            // Dispatched by the menu's loop, which goes on.
            if (tray.deliver(in)) {
                settle();
            }
            continue;
        }
        // A recorded press ended the menu where it came: it was outside.
        const bool down = in.message == WM_LBUTTONDOWN || in.message == WM_RBUTTONDOWN;
        if (in.recorded == SimInput::Recorded::MenuPress) {
            press = in;
        } else if (down && shownMenus_[record].screen.Contains(in.x, in.y)) {
            onMenu = true;
            pressedItem = itemAt(in.x, in.y);
        } else if (down) {
            press = in;
        } else if (onMenu) {
            // The release chooses the item it was pressed on, when it is let go there.
            const bool button = in.message == WM_LBUTTONUP || (flags & TPM_RIGHTBUTTON_);
            const int item = itemAt(in.x, in.y);
            const std::vector<SimMenuItem>& items = shownMenus_[record].items;
            if (button && item >= 0 && item == pressedItem && Choosable(items[item])) {
                chosen = items[item].id;
            }
            onMenu = false;
        } // a release before any press, outside the menu, does nothing
    }
    if (press) {
        shownMenus_[record].endedByPress = press->message;
        endingPress_ =
            MenuPress{press->message, press->x, press->y, static_cast<unsigned>(press->time)};
        // A recording says by itself where the press's release went.
        const bool redeliver = tray.redeliverMenuPress && press->recorded == SimInput::Recorded::No;
        // A release in the same moment was already in the program's queue behind the press,
        // and goes to the menu with it.
        if (!redeliver && press->recorded == SimInput::Recorded::No && tray.hasInput()) {
            SimInput release = tray.takeInput();
            if (release.time != press->time) {
                tray.putBack(release);
            }
        }
        if (redeliver) {
            press->toShell = true;
            tray.putBack(*press);
        }
    } else if (menuEnding_) {
        // Closed before the user did anything.
        shownMenus_[record].endedByProgram = true;
    } else if (chosen) {
        settle(); // the choice was made with the mouse, no script needed
    } else if (tray.replaying()) {
        shownMenus_[record].leftOpen = true; // the recorded user did nothing more
    } else if (menuScripts_.empty()) {
        fail("popup menu opened with no script");
    } else {
        MenuScript script = std::move(menuScripts_.front());
        menuScripts_.pop_front();
        SimShownMenu shown = shownMenus_[record];
        chosen = script.run(shown);
        bool found = false;
        for (const SimMenuItem& item : shown.items) {
            found = found || (item.id == chosen && Choosable(item));
        }
        if (chosen && !found) {
            fail(script.what + ": the menu shown has no item " + std::to_string(chosen) +
                 " to choose");
            chosen = 0;
        }
        settle();
        noteTip();
        if (menuEnding_) {
            chosen = 0; // the menu was closed under the user's hand
            shownMenus_[record].endedByProgram = true;
        }
    }
    tracked_.pop_back();
    menuEnding_ = false;
    shownMenus_[record].chosen = chosen;
    // The choice goes to the owner's queue; with no owner it reaches nobody.
    if (chosen && owner) {
        shownMenus_[record].delivered =
            os_.PostMessage(owner, WM_COMMAND, MAKEWPARAM_(chosen, 0), 0);
    }
    return true;
}

bool SimUser::menuEndingPress(MenuPress* press) const {
    if (!endingPress_) {
        return false;
    }
    *press = *endingPress_;
    return true;
}

bool SimUser::endMenu() {
    if (tracked_.empty()) {
        return false;
    }
    menuEnding_ = true;
    return true;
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
