// Resource and command numbers shared by qmoor.rc and the C++ code. Plain #defines, because the
// resource compiler's preprocessor understands nothing else.
#ifndef QM_RES_RESOURCE_H
#define QM_RES_RESOURCE_H

// Dialog templates
#define IDD_ABOUTBOX 100
#define IDD_MENU_PAGE 102
#define IDD_ENTRY 103
#define IDD_OPTION_PAGE 136
#define IDD_EXTRA_PAGE 137

// Icon, menu, accelerator table and document string of the frame
#define IDR_MAINFRAME 128
// The tray icon; the settings sheet's caption shares the number in the string table
#define IDI_TRAY 130
#define IDS_PROPERTY_CAPTION 130

// Framework-defined numbers the system relies on
#define AFX_IDS_APP_TITLE 57344
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
#define ID_APP_PROPERTY 57666

// Controls without an identity of their own
#define IDC_STATIC (-1)

// IDD_OPTION_PAGE (the page's two buttons are ID_APP_EXIT and ID_APP_ABOUT)
#define IDC_AUTO_PROPERTY 1004

// IDD_EXTRA_PAGE
#define IDC_AUTOSTART 1100
#define IDC_AUTOSTART_NOTE 1101
#define IDC_HOTKEY 1102
#define IDC_HOTKEY_WIN 1103
#define IDC_HOTKEY_CLEAR 1104
#define IDC_FOLDER_MENUS 1105

// IDD_MENU_PAGE
#define IDC_CHANGE 3
#define IDC_DELETE 4
#define IDC_REGISTER 5
#define IDC_MOVE_UP 1002
#define IDC_MOVE_DOWN 1003
#define IDC_ENTRY_LIST 1004
#define IDC_DOUBLECLICK_COMBO 1014

// IDD_ENTRY (OK and Cancel are IDOK and IDCANCEL)
#define IDC_ENTRY_BROWSE 3
#define IDC_ENTRY_NAME 1002
#define IDC_ENTRY_FILE 1005
#define IDC_ENTRY_FOLDER 1006
#define IDC_ENTRY_SEPARATOR 1008
#define IDC_ENTRY_GROUP 1009
#define IDC_ENTRY_SEPARATOR_HINT 1018
#define IDC_ENTRY_PORTABLE_HINT 1019 // shown in a portable copy only

#ifndef RC_INVOKED
namespace qm::res {
// The language every resource of the program is stored under: Japanese, default sublanguage.
constexpr unsigned kLanguageJapanese = 0x0411;
} // namespace qm::res
#endif

#endif
