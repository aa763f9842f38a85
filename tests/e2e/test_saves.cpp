// Saves that the real registry refuses. Windows and Wine check a key's access list when the
// key is opened, not at each value written, so a running program's save can be refused as a
// whole (every save opens the profile's key anew) but not at a chosen value: the key's list
// denying "set value" to everyone refuses the save at its first write. The saves cut short at
// each later write are shown on the simulated platform.
#include "harness.h"

#include <sddl.h>

#include <vector>

namespace {

using namespace e2e;

constexpr UINT kExitCommand = 57665;
constexpr int kEntryList = 1004;
constexpr int kDeleteButton = 4;
constexpr int kDoubleClickCombo = 1014;

// The profile key's access list: denying everyone the setting of values, or as it was.
class KeyLock {
  public:
    KeyLock() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(kProfileKey).c_str(), 0, READ_CONTROL, &key) ==
            ERROR_SUCCESS) {
            DWORD size = 0;
            RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
            saved_.resize(size);
            if (size == 0 || RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, saved_.data(),
                                               &size) != ERROR_SUCCESS)
                saved_.clear();
            RegCloseKey(key);
        }
        Require(!saved_.empty(), "the profile key's access list read");
    }
    ~KeyLock() { Unlock(); }

    bool Lock() {
        PSECURITY_DESCRIPTOR sd = nullptr;
        // KEY_SET_VALUE (2) denied, everything else of KEY_ALL_ACCESS allowed.
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
                L"D:(D;;0x2;;;WD)(A;;0xF003F;;;WD)", SDDL_REVISION_1, &sd, nullptr))
            return false;
        const bool ok = Set(sd);
        LocalFree(sd);
        return ok;
    }
    bool Unlock() { return saved_.empty() || Set(saved_.data()); }

  private:
    static bool Set(PSECURITY_DESCRIPTOR sd) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(kProfileKey).c_str(), 0, WRITE_DAC, &key) !=
            ERROR_SUCCESS)
            return false;
        const bool ok = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
        RegCloseKey(key);
        return ok;
    }
    std::vector<char> saved_;
};

void WriteThree() {
    std::vector<Slot> slots;
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        slots.push_back({"E" + n, "C:\\E" + n + ".exe", "C:\\D" + n});
    }
    WriteSlots(slots, 3, 1);
}

// What the next load takes, slot by slot as "name(file,folder)", and the double-click index.
std::string StoredTable() {
    const DWORD count = ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "Count").value_or(0);
    std::string text;
    for (DWORD i = 0; i < count && i < 50; ++i) {
        const std::string n = std::to_string(i);
        auto get = [&](const std::string& name) {
            return ReadRegString(HKEY_CURRENT_USER, kProfileKey, name + n).value_or("");
        };
        text +=
            (text.empty() ? "" : " ") + get("Name") + "(" + get("File") + "," + get("Folder") + ")";
    }
    return text + ", double click " +
           std::to_string(ReadRegDword(HKEY_CURRENT_USER, kProfileKey, "DoubleClick").value_or(0));
}

const char kThree[] = "E0(C:\\E0.exe,C:\\D0) E1(C:\\E1.exe,C:\\D1) E2(C:\\E2.exe,C:\\D2), "
                      "double click 1";

bool IsBox(HWND w) {
    return TextOf(w) == "Quillmoor";
}
// The sheet's OK with the key locked: told once, nothing stored, the next sheet shows the
// stored list. Then a store left as an interrupted save leaves it (the count lowered) and a
// log-off whose save is refused too: nothing shown, the program ends, the store loads as the
// leading entry; unlocked, the next start shows that and its exit writes it as it is.
void SaveRefusedByTheRegistry() {
    WriteThree();
    KeyLock lock;
    Qmoor q = LaunchQmoor();
    Require(lock.Lock(), "the profile key denies setting values");
    Check(!WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "Count", 3),
          "the locked key refuses a write");

    HWND sheet = OpenSheetFromTray(q);
    HWND page = SheetPage(sheet, "メニュー");
    Require(page != nullptr, "menu page found");
    HWND list = GetDlgItem(page, kEntryList);
    SendWait(list, LB_SETCURSEL, 1);
    ClickButton(page, kDeleteButton);
    HWND question = WaitForDialog(q.process, 5000, IsBox);
    Require(question != nullptr, "delete asks first");
    ClickButton(question, IDOK);
    Require(WaitWindowGone(question, 3000), "the question closes");
    CheckEq(Joined(ListRows(list)), "E0 | E2", "E1 deleted on the page");
    ClickButton(sheet, IDOK);
    HWND box = WaitForDialog(q.process, 5000, IsBox);
    Require(box != nullptr, "the refused save is told");
    CheckEq(MessageText(box), "メニューの設定を保存できませんでした。", "the text");
    Check(GetDlgItem(box, IDOK) && !GetDlgItem(box, IDCANCEL), "OK only");
    Screenshot("settings-save-refused");
    ClickButton(box, IDOK);
    Require(WaitWindowGone(box, 3000), "the box closes");
    Require(WaitWindowGone(sheet, 3000), "the sheet closes");
    Check(!WaitForDialog(q.process, 500, IsBox), "told once");
    const std::string afterOk = StoredTable();
    Note("OK refused at its first write: the next load shows " + afterOk);
    CheckEq(afterOk, kThree, "the store as it was");

    sheet = OpenSheetFromTray(q);
    page = SheetPage(sheet, "メニュー");
    Require(page != nullptr, "menu page found");
    CheckEq(Joined(ListRows(GetDlgItem(page, kEntryList))), "E0 | E1 | E2",
            "the next sheet shows the stored list");
    CheckEq(SendWait(GetDlgItem(page, kDoubleClickCombo), CB_GETCURSEL), 1,
            "and its double-click entry");
    ClickButton(sheet, IDCANCEL);
    Require(WaitWindowGone(sheet, 3000), "Cancel closes the sheet");

    Require(lock.Unlock() && WriteRegDword(HKEY_CURRENT_USER, kProfileKey, "Count", 1) &&
                lock.Lock(),
            "the count lowered as a save cut short after its first write leaves it");
    DWORD_PTR result = 0;
    Check(SendMessageTimeoutW(q.frame, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                              &result) != 0 &&
              result == TRUE,
          "the frame lets the session end");
    Check(SendMessageTimeoutW(q.frame, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                              &result) != 0,
          "the frame answers WM_ENDSESSION");
    Check(!WaitForDialog(q.process, 300, IsBox), "nothing shown at log-off");
    auto code = WaitProcessExit(q.process, 5000);
    Require(code.has_value(), "qmoor.exe ends with the session");
    CheckEq(*code, 0, "exit code at the end of the session");
    const std::string afterLogOff = StoredTable();
    Note("log-off refused at its first write: the next load shows " + afterLogOff);
    CheckEq(afterLogOff, "E0(C:\\E0.exe,C:\\D0), double click 1", "the leading entry");

    Require(lock.Unlock(), "the key unlocked");
    Qmoor next = LaunchQmoor();
    sheet = OpenSheetFromTray(next);
    page = SheetPage(sheet, "メニュー");
    Require(page != nullptr, "menu page found");
    CheckEq(Joined(ListRows(GetDlgItem(page, kEntryList))), "E0", "the next start shows E0");
    ClickButton(sheet, IDCANCEL);
    Require(WaitWindowGone(sheet, 3000), "Cancel closes the sheet");
    PostCommand(next.frame, kExitCommand);
    Require(WaitProcessExit(next.process, 5000).has_value(), "qmoor.exe ends");
    CheckEq(StoredTable(), "E0(C:\\E0.exe,C:\\D0), double click 1", "stored as it was shown");
}

// Values read whole whatever their length: one that fills the first buffer of a read exactly
// (2,047 characters and the zero, 4,096 bytes), one a character longer, which takes a second
// read, and a long one. Each name ends in a letter of its own, so a cut shows.
void LongValuesLoadWhole() {
    const int lengths[] = {2047, 2048, 5000};
    std::vector<Slot> slots;
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        const std::string name =
            std::string(static_cast<size_t>(lengths[i] - 1), 'a') + static_cast<char>('X' + i);
        expected += (i == 0 ? "" : " | ") + name;
        slots.push_back({name, "C:\\E" + n + ".exe", "C:\\D" + n});
    }
    WriteSlots(slots);
    Qmoor q = LaunchQmoor();
    HWND sheet = OpenSheetFromTray(q);
    HWND page = SheetPage(sheet, "メニュー");
    Require(page != nullptr, "menu page found");
    const std::string rows = Joined(ListRows(GetDlgItem(page, kEntryList)));
    Check(rows == expected, "the names of 2,047, 2,048 and 5,000 characters loaded whole (" +
                                std::to_string(rows.size()) + " bytes shown)");
    ClickButton(sheet, IDCANCEL);
    Require(WaitWindowGone(sheet, 3000), "Cancel closes the sheet");
    ExitQmoor(q);
}

const Test kTests[] = {
    {"settings.save_refused_by_the_registry", SaveRefusedByTheRegistry},
    {"settings.long_values_load_whole", LongValuesLoadWhole},
};
Registrar registrar(kTests);

} // namespace
