#include "settings/EntryPaths.h"

#include "entries/CommandText.h"
#include "framework/Afx.h"
#include "settings/Derive.h"

CString ProgramFolder() {
    const CString exe = GetModuleFileName();
    return exe.Left(exe.ReverseFind('\\'));
}

CString DeriveEntryName(const CString& file) {
    return DeriveName(ExpandEnvironmentStrings(SplitCommandText(file).file));
}

CString DeriveEntryFolder(const CString& file) {
    const CString typed = DeriveFolder(file);
    const CString expanded = DeriveFolder(ExpandEnvironmentStrings(SplitCommandText(file).file));
    return ExpandEnvironmentStrings(typed) == expanded ? typed : expanded;
}

CString PathThroughProgramFolder(const CString& path, const CString& folder) {
    // At each backslash, and at the end: the text in front of it compared as a whole, since
    // folding may change a character's length in bytes.
    const std::string& p = path.str();
    for (std::size_t end = 0; end <= p.size(); ++end) {
        if ((end == p.size() || p[end] == '\\') && !folder.IsEmpty() &&
            SameFileName(CString(p.substr(0, end)), folder)) {
            CString through("%QUILLMOOR%");
            through += p.substr(end).c_str();
            return through;
        }
    }
    return path;
}

CString StoredChosenPath(const CString& path) {
    const CWinApp* app = AfxGetApp();
    if (app == nullptr || !app->UsesProfileFile())
        return path;
    return PathThroughProgramFolder(path, ProgramFolder());
}
