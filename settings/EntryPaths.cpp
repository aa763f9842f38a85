#include "settings/EntryPaths.h"

#include "entries/CommandText.h"
#include "framework/Afx.h"
#include "settings/Derive.h"

CString ProgramFolder() {
    const CString exe = GetModuleFileName();
    return exe.Left(exe.ReverseFind('\\'));
}

CString ExpandedPath(const CString& file) {
    return ExpandEnvironmentStrings(SplitCommandText(file).file);
}

CString DeriveEntryName(const CString& file) {
    return DeriveName(ExpandedPath(file));
}

CString DeriveEntryFolder(const CString& file) {
    const CString typed = DeriveFolder(file);
    const CString expanded = DeriveFolder(ExpandedPath(file));
    return ExpandEnvironmentStrings(typed) == expanded ? typed : expanded;
}

CString PathThroughProgramFolder(const CString& path, const CString& folder) {
    // At each backslash, and at the end: the text in front of it compared as a whole, since
    // folding may change a character's length in bytes.
    const int length = path.GetLength();
    for (int end = 0; end <= length && !folder.IsEmpty(); ++end) {
        if ((end == length || path.GetString()[end] == '\\') &&
            SameFileName(path.Left(end), folder)) {
            CString through("%QUILLMOOR%");
            through += path.Right(length - end);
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
