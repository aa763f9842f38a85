// Default name and working folder of a program path.
#include "settings/Derive.h"

#include <gtest/gtest.h>

namespace {

struct DeriveCase {
    const char* path;
    const char* name;
    const char* folder;
};

// Every path of the table must give its name and folder, however often it is asked.
const DeriveCase kCases[] = {
    {"C:\\WINDOWS\\NOTEPAD.EXE", "NOTEPAD", "C:\\WINDOWS"},
    {"C:\\Program Files\\Accessories\\WORDPAD.EXE", "WORDPAD", "C:\\Program Files\\Accessories"},
    {"C:\\SETUP.EXE", "SETUP", "C:"},
    {"A:SETUP.EXE", "SETUP", "A:"}, // a colon without a backslash keeps the drive with its colon
    {"NOTEPAD.EXE", "NOTEPAD", ""},
    {"TOOLS\\APP.EXE", "APP", "TOOLS"},
    {"C:\\TOOLS\\setup.old.exe", "setup", "C:\\TOOLS"}, // cut at the first dot of the name
    {"C:\\MY.DIR\\APP", "APP", "C:\\MY.DIR"},           // dots of folders do not count
    {"C:\\ソフト\\表計算.EXE", "表計算", "C:\\ソフト"}, // no backslash inside ソ or 表
    {"", "", ""},
    {"C:\\TOOLS\\", "", "C:\\TOOLS"},
    {"C:\\TOOLS\\README", "README", "C:\\TOOLS"},
    {"C:", "", "C:"},
    {"A:B:C.EXE", "B:C", "A:"},               // of several colons the first one separates
    {"C:/TOOLS/APP.EXE", "/TOOLS/APP", "C:"}, // forward slashes are ordinary characters
    {"C:\\TOOLS\\.profile", "", "C:\\TOOLS"}, // a name that begins with a dot
    {"\\\\server\\share\\app.exe", "app", "\\\\server\\share"}, // a network path
    {"\\APP.EXE", "APP", ""},
    {"表\\ソ", "ソ", "表"},
    {"ソ:表.ソ", "表", "ソ:"},
};

TEST(DeriveTest, NameAndFolderOfEachPath) {
    for (const DeriveCase& c : kCases) {
        SCOPED_TRACE(c.path);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(DeriveName(c.path), CString(c.name));
            EXPECT_EQ(DeriveFolder(c.path), CString(c.folder));
        }
    }
}

// A path of any length: no part of either rule has a limit.
TEST(DeriveTest, LongPathsDeriveWhole) {
    std::string folder = "C:";
    while (folder.size() < 5000)
        folder += "\\フォルダ.d";
    const std::string path = folder + "\\道具.tool.exe";
    EXPECT_EQ(DeriveName(CString(path)), CString("道具"));
    EXPECT_EQ(DeriveFolder(CString(path)), CString(folder));
}

} // namespace
