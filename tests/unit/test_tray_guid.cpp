// The tray icon's GUID: the name-based UUID of the program file's path, by which Windows 11
// keeps the user's choice of the taskbar or its overflow, and the icon without it where the
// shell refuses it.
#include "AppFixture.h"

#include "entries/NameUuid.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Text(const qm::Guid& g) {
    char out[40];
    std::snprintf(out, sizeof out, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned>(g.data1), g.data2, g.data3, g.data4[0], g.data4[1],
                  g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return out;
}

std::string Hex(const std::array<std::uint8_t, 20>& digest) {
    std::string out;
    for (const std::uint8_t b : digest) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// The GUID the program's icon went to the shell with when started from `path` on a machine
// of its own: empty when its add named none.
std::string IconGuidFrom(const std::string& path, qm::Guid* guid = nullptr) {
    qm::sim::SimPlatform os;
    os.moduleFileName = path;
    CPinlatch20App app;
    app.Attach(os);
    EXPECT_TRUE(app.InitInstance());
    std::string text;
    for (const auto& [op, icon] : os.tray().history()) {
        if (op == NIM_ADD && (icon.flags & NIF_GUID)) {
            text = Text(icon.guid);
            if (guid)
                *guid = icon.guid;
        }
    }
    EXPECT_EQ(os.tray().icons().size(), 1u) << path;
    if (app.m_pMainWnd)
        app.m_pMainWnd->DestroyWindow();
    app.ExitInstance();
    return text;
}

TEST(Sha1, KnownAnswers) {
    // FIPS 180 and RFC 3174, and lengths around the padding's block boundary (Python's hashlib).
    const struct {
        std::string message, digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(55, 'q'), "7b271259bf2d2d3311f75d398745f5309ff76e09"},
        {std::string(56, 'q'), "cc30d5bc02bd26f3da6c5801880078dad9a63032"},
        {std::string(63, 'q'), "0807f7f930492f9e95070290aeac189e3721bf07"},
        {std::string(64, 'q'), "ce2798652a5cbba06c6f736ddeca9724e479e5b7"},
        {std::string(119, 'q'), "c69516277e59324c6533caed0d3f7974cbc86061"},
        {std::string(120, 'q'), "b265d110f022092352c9471f056c857b31ad79d8"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(qm::Sha1(c.message)), c.digest) << c.message.size() << " bytes";
    }
}

TEST(NameUuid, KnownAnswersOfPythonsUuid5) {
    // uuid.uuid5(uuid.NAMESPACE_DNS, "python.org") and (NAMESPACE_URL,
    // "https://example.org/qmoor").
    const std::uint8_t dns[16] = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                  0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
    const std::uint8_t url[16] = {0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1,
                                  0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
    const auto uuid = [](const std::uint8_t(&space)[16], const std::string& name) {
        return Text(
            qm::NameUuid(qm::Sha1(std::string(reinterpret_cast<const char*>(space), 16) + name)));
    };
    EXPECT_EQ(uuid(dns, "python.org"), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
    EXPECT_EQ(uuid(url, "https://example.org/qmoor"), "237c30a4-35ce-565d-9b4f-e17e0a89aac0");
}

TEST(TrayGuid, IsTheUuidOfThePathAndFollowsWindowsFileNames) {
    // The known answers: Python's SHA-1 of the namespace a0a7508e-071a-4623-8a50-6ef9b48ef886
    // followed by path.upper() in UTF-16LE, as a UUID of version 5.
    EXPECT_EQ(IconGuidFrom("C:\\Program Files\\Quillmoor\\qmoor.exe"),
              "5bfc154f-329b-54cd-9dab-2c42d01dceb9");
    EXPECT_EQ(IconGuidFrom("C:\\Tools\\qmoor.exe"), "5aace6e0-dd4f-5d48-baf7-8d45bce82cbe");
    // Each start from one place gives the same GUID; the same file by another case of its
    // letters too, where Windows' file names fold them; another file, another GUID.
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"C:\\Tools\\qmoor.exe", "C:\\Tools\\qmoor.exe", true},
        {"C:\\Tools\\qmoor.exe", "c:\\TOOLS\\QMOOR.EXE", true},
        {"D:\\Zoë Müller\\Ärger\\qmoor.exe", "D:\\ZOË MÜLLER\\ärger\\qmoor.exe", true},
        {"E:\\Программы\\qmoor.exe", "E:\\ПРОГРАММЫ\\qmoor.exe", true},
        {"E:\\ΣΟΦΊΑ\\qmoor.exe", "E:\\σοφία\\qmoor.exe", false},  // Ί and ί are no pair here
        {"E:\\ΛΟΓΟΣ\\qmoor.exe", "E:\\λογος\\qmoor.exe", true},   // the final sigma too
        {"F:\\ＡＢＣ\\qmoor.exe", "F:\\ａｂｃ\\qmoor.exe", true}, // full-width letters
        {"C:\\Tools\\qmoor.exe", "D:\\Tools\\qmoor.exe", false},
        {"C:\\Tools\\qmoor.exe", "C:\\Tools2\\qmoor.exe", false},
        {"C:\\Straße\\qmoor.exe", "C:\\STRASSE\\qmoor.exe", false}, // ß is no SS to Windows
        {"C:\\Tools\\qmoor.exe", "C:\\Tools\\qmoor.exe ", false},
    };
    for (const auto& c : cases) {
        const std::string a = IconGuidFrom(c.a), b = IconGuidFrom(c.b);
        ASSERT_FALSE(a.empty()) << c.a;
        EXPECT_EQ(a == b, c.same) << c.a << " | " << c.b;
        qm::sim::SimPlatform os;
        EXPECT_EQ(os.SameFileName(c.a, c.b), c.same) << "as the platform compares them";
    }
}

using TrayGuidTest = AppTest;

TEST_F(TrayGuidTest, EveryCallAfterTheAddNamesTheGuid) {
    const std::string guid = IconGuidFrom(os.moduleFileName); // a start of its own, before
    ASSERT_TRUE(Start());
    // The tip goes off and on around a menu, the image changes with the DPI, the shell restarts
    // and the program ends: each call names the icon by the GUID.
    os.user().dismissMenu();
    os.tray().rightClick();
    os.changeDpi(144);
    os.tray().restartShell();
    ASSERT_EQ(os.tray().icons().size(), 1u);
    const qm::WinId view = ViewWindow();
    app.m_pMainWnd->DestroyWindow();
    EXPECT_FALSE(os.tray().has(view, 1));
    std::vector<unsigned> ops;
    for (const auto& [op, icon] : os.tray().history()) {
        ops.push_back(op);
        EXPECT_TRUE(icon.flags & NIF_GUID) << "call " << ops.size();
        EXPECT_EQ(Text(icon.guid), guid) << "call " << ops.size();
    }
    const std::vector<unsigned> expected = {NIM_ADD,    NIM_SETVERSION, NIM_MODIFY,     NIM_MODIFY,
                                            NIM_MODIFY, NIM_ADD,        NIM_SETVERSION, NIM_DELETE};
    EXPECT_EQ(ops, expected);
}

// A shell that has the GUID tied to another program file refuses it: the icon shows by window
// and id, every later call names it so, and a restarted shell is asked for the GUID again.
TEST(TrayGuid, IconShowsWithoutTheGuidWhereTheShellRefusesIt) {
    {
        qm::sim::SimPlatform os;
        os.moduleFileName = "C:\\Tools\\qmoor.exe";
        qm::Guid guid;
        ASSERT_FALSE(IconGuidFrom(os.moduleFileName, &guid).empty());
        os.tray().tieGuid(guid, "C:\\Elsewhere\\qmoor.exe");
        CPinlatch20App app;
        app.Attach(os);
        ASSERT_TRUE(app.InitInstance());
        const qm::WinId view = dynamic_cast<CMainFrame*>(app.m_pMainWnd)->GetActiveView()->m_hWnd;
        for (int start = 0; start < 2; ++start) {
            ASSERT_EQ(os.tray().icons().size(), 1u) << start;
            EXPECT_TRUE(os.tray().has(view, 1));
            EXPECT_EQ(os.tray().icons()[0].version, 4u);
            EXPECT_FALSE(os.tray().icons()[0].flags & NIF_GUID);
            os.user().dismissMenu();
            os.tray().rightClick(); // the tip's modifies
            os.tray().restartShell();
        }
        app.m_pMainWnd->DestroyWindow();
        app.ExitInstance();
        EXPECT_TRUE(os.tray().icons().empty());
        // Each add (at the start, after each restart) asked for the GUID first, and was refused
        // with it; nothing else named it.
        int withGuid = 0, adds = 0;
        for (const auto& [op, icon] : os.tray().history()) {
            adds += op == NIM_ADD;
            if (icon.flags & NIF_GUID) {
                ++withGuid;
                EXPECT_TRUE(op == NIM_ADD || op == NIM_MODIFY) << op;
            }
        }
        EXPECT_EQ(adds, 6);
        EXPECT_EQ(withGuid, 6); // an add and the modify after it, each time
    }
}

} // namespace
