// The scripted user of the simulated platform.
//
// Every modal piece of user interface (dialog, property sheet, message box, popup menu, file
// dialog) takes the next script of its kind, queued by the test before the action that opens it.
// One that finds no script reports a failure and closes with the answer that commits to nothing,
// so a forgotten script fails the test instead of hanging it. A script may do things that open
// further modal UI; those take their own scripts.
#pragma once

#include "framework/Types.h"
#include "platform/Platform.h"
#include "platform/sim/ResFile.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <algorithm>
#include <vector>

namespace qm::sim {

class SimPlatform;

// A popup menu of cx × cy pixels tracked with `flags` at (x, y), placed as the system places
// it on `area`, the anchor's monitor (`work` without the taskbar). Windows aligns the menu's
// corner to the anchor as the flags ask; a menu that sticks out of the monitor goes to the
// other side of the anchor where it fits there, else against the edge; then, where it
// overlaps `exclude`, it is moved beside the rectangle: first along the axis that TPM_VERTICAL
// or its absence names, to the side the alignment asks (above for TPM_BOTTOMALIGN, left for
// TPM_RIGHTALIGN), then to the other side, then along the other axis, taking the first place
// that lies on the monitor clear of the rectangle. `wine` places it as Wine 8 does: aligned
// the same way, pushed back into the work area where it sticks out, the rectangle ignored.
ScreenRect PlaceMenu(int cx, int cy, unsigned flags, int x, int y, const ScreenRect& area,
                     const ScreenRect& work, const ScreenRect* exclude, bool wine);
class SimSheet;
struct SimWindow;

// HBMMENU_CALLBACK as an item's bitmap: the menu's owner measures and draws the picture
// (WM_MEASUREITEM, WM_DRAWITEM).
constexpr BitmapId kMenuCallbackBitmap = static_cast<BitmapId>(-1);

struct SimMenuItem {
    unsigned flags = 0;
    unsigned id = 0;
    std::string text;
    // Shown left of the text: the item's own bitmap (hbmpItem) on Windows; under Wine drawn
    // for the menu's owner.
    BitmapId bitmap = 0;
    MenuId submenu = 0; // of an MF_POPUP item
};

struct SimMessageBox {
    WinId owner = 0;
    std::string text, caption;
    unsigned type = 0;
    int result = 0; // filled in once the box has closed
};

// A key the user pressed in a popup menu (SimUser::typeInMenu), and what came of it.
struct SimMenuKey {
    char16_t unit = 0;      // the character as WM_CHAR brings it; u'\r' Enter, 0x1B Esc
    bool accessKey = false; // an item's access key took it, and the owner never heard of it
    bool menuChar = false;  // the owner was asked (WM_MENUCHAR)
    MsgResult answer = 0;   // the owner's answer
    bool beep = false;      // the system dropped the key with a beep
    int highlight = -1;     // the item highlighted after the key, -1 for none
};

struct SimShownMenu {
    MenuId menu = 0;
    std::vector<SimMenuItem> items; // as they stood when the menu opened
    unsigned flags = 0;
    int x = 0, y = 0;
    WinId owner = 0;
    std::optional<ScreenRect> exclude; // TrackPopupMenuEx's rcExclude
    // Where the menu stood on the screen, and each item's row in it.
    ScreenRect screen;
    std::vector<ScreenRect> rows;
    // The row the keyboard selected as the menu opened (kTrackSelectFirst), -1 for none.
    int selected = -1;
    unsigned chosen = 0;         // the command the user chose, 0 for none
    unsigned endedByPress = 0;   // the button message of a press outside that ended it, or 0
    bool endedByProgram = false; // EndMenu
    bool delivered = false;      // the choice was posted to an owner; false when there was none
    bool tipShown = false;       // an icon's tip would have shown at some moment while it was open
    bool leftOpen = false;       // still open when a replayed recording ran out (SimTray::replay)
    // Drawn with the visual styles (Vista on): false when the menu holds an owner-drawn item,
    // a column break or a callback bitmap, which make Windows draw the whole menu in the
    // classic look, which is never dark.
    bool themed = true;
    bool dark = false;  // drawn in the dark theme (SimPlatform::menusDark), which needs `themed`
    int highlight = -1; // the item shown selected, -1 for none
    std::vector<SimMenuKey> keys; // the keys the menu took, in order, until it closed
};

struct SimFileDialog {
    FileDialogSpec spec;
    std::optional<std::string> result;
};

struct SimDialogRecord {
    unsigned templateId = 0;
    WinId parent = 0;
    int result = -1; // filled in once the dialog has closed
};

// A dialog, or a property page, as the user sees it: its controls by id. Reading is always
// allowed; acting on a control that the user could not act on (missing, disabled, hidden, of the
// wrong kind, or in a dialog that has closed) is reported as a failure and does nothing.
// Messages posted by an action are delivered before it returns, as the modal loop would.
class SimDialog {
  public:
    SimDialog(SimPlatform& os, unsigned templateId, const res::DialogTemplate* tmpl, WinId window,
              SimSheet* sheet = nullptr);

    unsigned templateId() const { return templateId_; }
    WinId window() const { return window_; }
    const res::DialogTemplate* dialogTemplate() const { return template_; }
    std::string caption() const;

    const SimWindow* control(unsigned id) const; // null, after reporting, when there is none
    std::string text(unsigned id) const;
    bool checked(unsigned id) const;
    bool enabled(unsigned id) const;
    bool visible(unsigned id) const;
    std::vector<std::string> listItems(unsigned id) const; // list box or combo box rows
    int listSelection(unsigned id) const;                  // -1 for none

    // The user's edit of an edit control: its text is replaced (as by selecting all of it and
    // pasting), the caret goes to the end, and the dialog hears EN_CHANGE once.
    void type(unsigned id, const std::string& text);
    // Key presses into an edit control: each character goes in at the caret, and the dialog
    // hears EN_CHANGE after each one, as it does for every WM_CHAR.
    void typeKeys(unsigned id, const std::string& text);
    // A click on a button: an automatic check box toggles first; the dialog hears BN_CLICKED.
    void click(unsigned id);
    void press(unsigned id) { click(id); }
    // The user picks a row of a list box (LBN_SELCHANGE with LBS_NOTIFY) or a combo box
    // (CBN_SELCHANGE).
    void selectRow(unsigned id, int row);
    // A double click on a row of a list box: the first press selects the row as selectRow
    // does, the second one reports LBN_DBLCLK (both only with LBS_NOTIFY).
    void doubleClickRow(unsigned id, int row);
    // A key pressed while list box `id` has the focus. A list made with LBS_WANTKEYBOARDINPUT
    // first asks its dialog (WM_VKEYTOITEM with the key and the caret row); unless the dialog
    // answers -2 the list does its own: Up and Down move the selection (LBN_SELCHANGE), other
    // keys do nothing.
    void pressListKey(unsigned id, unsigned vk);
    // Keys pressed in hot key control `id`: the modifiers `held` (VK_SHIFT, VK_CONTROL,
    // VK_MENU; the Windows keys are no modifiers of the control and change nothing) are down
    // while `vk` is pressed. The control takes the combination, HOTKEYF_EXT for a key of the
    // extended set, and tells the dialog with EN_CHANGE; a modifier pressed alone leaves it as
    // it was, and Backspace alone clears it.
    void pressHotKey(unsigned id, const std::vector<unsigned>& held, unsigned vk);
    // Files from Explorer let go over control `id` (0: the dialog itself); false when nothing
    // took the drop (see SimPlatform::dropFiles).
    bool dropFiles(unsigned id, const std::vector<std::string>& paths);

    // Only for modal dialogs: whether EndDialog has been called, and with what.
    bool ended() const;
    int result() const;

  private:
    SimWindow* target(unsigned id, const char* action);
    SimWindow* editTarget(unsigned id, const char* action);
    SimWindow* listTarget(unsigned id, const char* action);
    void notifyChange(const SimWindow& edit);
    void settle();

    SimPlatform& os_;
    unsigned templateId_;
    const res::DialogTemplate* template_;
    WinId window_;
    SimSheet* sheet_;
};

// A modal property sheet as the user sees it. Pages are created when first shown, as Windows
// creates them.
class SimSheet {
  public:
    SimSheet(SimPlatform& os, const SheetSpec& spec, WinId window);

    const SheetSpec& spec() const { return spec_; }
    const std::string& caption() const { return spec_.caption; }
    unsigned flags() const { return spec_.flags; }
    WinId window() const { return window_; }
    std::size_t pageCount() const { return spec_.pages.size(); }
    std::size_t currentPage() const { return current_; }
    bool isCreated(std::size_t i) const { return i < pages_.size() && pages_[i] != nullptr; }
    SimDialog& page(std::size_t i); // a created page; reports a failure for any other

    // A click on tab i: the shown page may refuse to be left (OnPageKillActive); true when
    // page i is shown afterwards.
    bool tab(std::size_t i);
    // OK: the shown page may refuse; otherwise every created page applies, in page order, and
    // the sheet closes with IDOK. True when it closed.
    bool ok();
    // Cancel: every created page is reset and the sheet closes with IDCANCEL.
    void cancel();

    bool ended() const;
    int result() const { return result_; }

    // Used by the platform while it runs the sheet.
    bool show(std::size_t i);
    void settle();
    void close(int result) {
        ended_ = true;
        result_ = result;
    }

  private:
    bool usable(const char* action);
    bool create(std::size_t i);

    SimPlatform& os_;
    SheetSpec spec_;
    WinId window_;
    std::vector<std::unique_ptr<SimDialog>> pages_;
    std::size_t current_ = 0;
    bool ended_ = false;
    int result_ = IDCANCEL;
    std::unique_ptr<SimDialog> none_;
};

class SimUser {
  public:
    explicit SimUser(SimPlatform& os);

    // Scripts, each used once, in the order queued within its kind.
    void onDialog(unsigned templateId, std::function<void(SimDialog&)> script);
    void onSheet(std::function<void(SimSheet&)> script);
    void onMessageBox(std::function<int(const SimMessageBox&)> script);
    void answerMessageBox(int result);
    // The chosen item must be a string item of the menu shown, neither grayed nor disabled.
    void pickMenuItem(unsigned command);
    // A right-button click on an item chooses it only when the menu was tracked with
    // TPM_RIGHTBUTTON; otherwise the item ignores it and the user dismisses the menu.
    void rightClickMenuItem(unsigned command);
    void dismissMenu();
    void onMenu(std::function<unsigned(const SimShownMenu&)> script);
    // Inside a menu script: the user opens the cascading item at `position` of `parent` (the
    // menu shown or a submenu opened before), as a right arrow or a rest of the pointer on it
    // does: its owner hears WM_INITMENUPOPUP (the submenu, the position) before it shows, and
    // what it posts meanwhile is handled. The submenu; 0 when the item is none (the test fails).
    MenuId openSubmenu(MenuId parent, int position);
    // The submenus open in the menu's loop now, outermost first.
    const std::vector<MenuId>& openedSubmenus() const { return openedSubmenus_; }
    // Platform::ReopenSubmenu: the keys it posts are read at the loop's next turn (the next
    // pump), when the innermost submenu closes and opens again.
    void scheduleReopen() { reopenDue_ = !tracked_.empty(); }
    bool reopenDue() const;
    void reopenInnermost();
    int reopened() const { return reopened_; } // how often so far
    // Keys typed into the menu, one WM_CHAR per UTF-16 unit of `keys` (a character outside the
    // BMP as its two halves); "\r" is Enter, "\x1b" Esc. As Windows' menus do, a character
    // that is the access key of items (the one after a lone &, case ignored) selects the next
    // of them, or chooses it when it is the only one; any other character goes to the owner
    // as WM_MENUCHAR (the character, MF_POPUP; the menu), whose answer's high word says what
    // follows: MNC_IGNORE drops it with a beep, MNC_CLOSE closes the menu, MNC_EXECUTE
    // chooses the item at the position in the low word, MNC_SELECT selects it. Enter chooses
    // the selected item. Keys after the menu closed are not taken; when they run out with the
    // menu open, the user dismisses it.
    void typeInMenu(const std::string& keys);
    void onFileDialog(std::function<std::optional<std::string>(const FileDialogSpec&)> script);
    void chooseFile(std::optional<std::string> path);

    // Receives every failure of the scripted user and of the test's actions; by default it
    // prints the failure and aborts.
    void setUnscriptedHandler(std::function<void(const std::string&)> handler);

    // Failure injection: a dialog of this template, or any property sheet, cannot be shown
    // (the platform's call fails with -1, as when its window cannot be created).
    void failDialog(unsigned templateId, bool fail = true);
    void failSheets(bool fail = true) { failSheets_ = fail; }
    void fail(const std::string& what);

    // Scripts queued and not yet used, described.
    std::vector<std::string> pendingScripts() const;

    // Everything that has been shown, in order.
    const std::vector<SimDialogRecord>& dialogs() const { return dialogs_; }
    const std::vector<SheetSpec>& sheets() const { return sheets_; }
    const std::vector<SimMessageBox>& messageBoxes() const { return messageBoxes_; }
    const std::vector<SimShownMenu>& shownMenus() const { return shownMenus_; }
    // Quits that a menu's loop took out of the queue and dropped, as Wine's does.
    int quitsLostInMenus() const { return quitsLostInMenus_; }
    // Whether the menu is being tracked now.
    bool isTracked(MenuId menu) const {
        return std::find(tracked_.begin(), tracked_.end(), menu) != tracked_.end();
    }
    const std::vector<SimFileDialog>& fileDialogs() const { return fileDialogs_; }

    // The platform's modal calls.
    int runDialog(unsigned templateId, WinId parent, WindowSink* sink);
    int runSheet(const SheetSpec& spec);
    int runMessageBox(WinId owner, const std::string& text, const std::string& caption,
                      unsigned type);
    // The menu's loop delivers what is posted and sent while it is open. The menu stands where
    // the system puts it (PlaceMenu). The user's clicks still going on (SimTray::clicks) come
    // to it first: a press outside the menu ends it with no choice, a release in that moment
    // goes with it; a press on the menu goes to the item under it, and its release on the same
    // item chooses that item, as Windows' menus do. Only when no input is left does the
    // menu's script run.
    bool runMenu(MenuId menu, unsigned flags, int x, int y, WinId owner,
                 const ScreenRect* exclude = nullptr);
    bool menuEndingPress(MenuPress* press) const;
    bool endMenu();
    // The item of `menu` shown selected while its loop runs, -1 for none.
    int highlightedItem(MenuId menu) const;
    std::optional<std::string> runFileDialog(const FileDialogSpec& spec);

  private:
    struct DialogScript {
        unsigned templateId;
        std::function<void(SimDialog&)> run;
    };
    struct MenuScript {
        std::string what;
        std::function<unsigned(const SimShownMenu&)> run;
        std::optional<std::u16string> keys; // typeInMenu's, instead of `run`
    };
    // The keys of typeInMenu in the menu shownMenus_[record]; the command chosen, or 0.
    unsigned typeKeys(std::size_t record, const std::u16string& keys, WinId owner);

    SimPlatform& os_;
    std::function<void(const std::string&)> handler_;
    std::deque<DialogScript> dialogScripts_;
    std::deque<std::function<void(SimSheet&)>> sheetScripts_;
    std::deque<std::function<int(const SimMessageBox&)>> boxScripts_;
    std::deque<MenuScript> menuScripts_;
    std::deque<std::function<std::optional<std::string>(const FileDialogSpec&)>> fileScripts_;

    std::vector<unsigned> failingDialogs_;
    bool failSheets_ = false;
    std::vector<SimDialogRecord> dialogs_;
    std::vector<SheetSpec> sheets_;
    std::vector<SimMessageBox> messageBoxes_;
    std::vector<SimShownMenu> shownMenus_;
    std::vector<MenuId> tracked_; // innermost last
    std::vector<MenuId> openedSubmenus_;
    bool reopenDue_ = false;
    int reopened_ = 0;
    // Closes the submenus inside `parent` (all of them for 0), innermost first: the owner
    // hears WM_UNINITMENUPOPUP of each.
    void closeSubmenus(MenuId parent, WinId owner);
    bool menuEnding_ = false; // EndMenu was called while a menu was tracked
    int quitsLostInMenus_ = 0;
    std::optional<MenuPress> endingPress_;
    std::vector<SimFileDialog> fileDialogs_;
};

} // namespace qm::sim
