#include "settings/Derive.h"

#include "entries/CommandText.h"

namespace {
// Where the file's name begins: just after the last backslash, else after the first colon,
// else at the start.
int NameStart(const CString& path) {
    const int backslash = path.ReverseFind('\\');
    if (backslash >= 0)
        return backslash + 1;
    const int colon = path.Find(':');
    return colon >= 0 ? colon + 1 : 0;
}
} // namespace

CString DeriveName(const CString& text) {
    const CString path = SplitCommandText(text).file;
    const CString name = path.Right(path.GetLength() - NameStart(path));
    const int dot = name.Find('.');
    return dot >= 0 ? name.Left(dot) : name;
}

CString DeriveFolder(const CString& text) {
    const CString path = SplitCommandText(text).file;
    const int backslash = path.ReverseFind('\\');
    if (backslash >= 0)
        return path.Left(backslash);
    const int colon = path.Find(':');
    return colon >= 0 ? path.Left(colon + 1) : CString();
}
