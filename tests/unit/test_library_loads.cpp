// Every DLL that the program loads comes from the system folder. A portable copy may sit in a
// folder that anyone can write to, and a DLL loaded by name is looked for beside the program
// first; so the program's sources load DLLs only through SystemLibrary
// (platform/win32/SystemLibrary.cpp), each of whose loads names the system folder, and the
// entry point narrows the process's default search before anything else runs. The Wine test
// portable.planted_dlls_never_load shows the behaviour; this one keeps a new load by name from
// slipping in where no test plants its DLL.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders of the program's own sources (the test programs are not the program).
const char* const kProgramFolders[] = {"app",      "entries",   "tray",
                                       "settings", "framework", "platform"};
const char* const kLoader = "platform/win32/SystemLibrary.cpp";

// The source without its comments; string and character literals stay as they are.
std::string Code(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    std::string code;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const std::size_t start = i;
            for (++i; i < text.size() && text[i] != c; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
            code.append(text, start, i - start + 1);
        } else if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos)
                break;
            code += '\n';
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i + 2);
            if (i == std::string::npos)
                break;
            ++i;
            code += ' ';
        } else {
            code += c;
        }
    }
    return code;
}

struct Load {
    std::string file;     // relative to the source tree, with forward slashes
    std::string function; // LoadLibraryExW, ...
    std::string args;     // the text between the call's parentheses
};

// The calls of every function that loads a module, in the program's sources.
std::vector<Load> FindLoads() {
    static const std::regex call(
        R"(\b(LoadLibrary\w*|LoadPackagedLibrary|LdrLoadDll|CoLoadLibrary)\s*\()");
    const fs::path root(QM_SOURCE_DIR);
    std::vector<Load> loads;
    for (const char* folder : kProgramFolders) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            const std::string code = Code(entry.path());
            const std::string file = entry.path().lexically_relative(root).generic_string();
            for (auto m = std::sregex_iterator(code.begin(), code.end(), call);
                 m != std::sregex_iterator(); ++m) {
                const std::size_t open = static_cast<std::size_t>(m->position() + m->length());
                std::size_t close = open;
                for (int depth = 1; close < code.size() && depth > 0; ++close) {
                    depth += code[close] == '(' ? 1 : code[close] == ')' ? -1 : 0;
                }
                loads.push_back({file, (*m)[1].str(), code.substr(open, close - 1 - open)});
            }
        }
    }
    return loads;
}

const std::vector<Load>& Loads() {
    static const std::vector<Load> loads = FindLoads();
    return loads;
}

std::string Describe(const Load& load) {
    return load.file + ": " + load.function + "(" + load.args + ")";
}

TEST(LibraryLoads, OnlySystemLibraryLoadsAModule) {
    for (const Load& load : Loads()) {
        EXPECT_EQ(load.file, kLoader)
            << Describe(load) << "\n  loads a DLL by itself; call SystemLibrary instead";
    }
}

// The search flag, or the full path that SystemPath makes from the system folder's name for a
// system that does not know the flag.
TEST(LibraryLoads, EachOfSystemLibrarysLoadsNamesTheSystemFolder) {
    int count = 0;
    for (const Load& load : Loads()) {
        if (load.file != kLoader)
            continue;
        ++count;
        EXPECT_EQ(load.function, "LoadLibraryExW") << Describe(load);
        const bool flag = load.args.find("LOAD_LIBRARY_SEARCH_SYSTEM32") != std::string::npos;
        const bool path = load.args.rfind("SystemPath(", 0) == 0;
        EXPECT_TRUE(flag || path) << Describe(load) << "\n  does not name the system folder";
    }
    EXPECT_GT(count, 0) << kLoader << " loads nothing";
}

// QmStart's first statement, before the static constructors and the run-time library's set-up,
// either of which may load a DLL.
TEST(LibraryLoads, TheEntryPointRestrictsTheSearchFirst) {
    const std::string code = Code(fs::path(QM_SOURCE_DIR) / "platform/win32/LeanRuntime.cpp");
    std::smatch first;
    ASSERT_TRUE(
        std::regex_search(code, first, std::regex(R"(void\s+QmStart\s*\(\s*\)\s*\{\s*([^;]*;))")))
        << "QmStart not found in LeanRuntime.cpp";
    EXPECT_EQ(first[1].str(), "qm::RestrictDllSearch();");
}

} // namespace
