// Which program icons may keep the shell waiting: those of paths whose file system can stall
// (a share that does not answer, a drive that spins up or has no medium) and of shortcuts,
// whose target may lie on one. Both backends ask for these apart from local ones.
#pragma once

#include <cstddef>

namespace qm {

// `path` is any string of char or wchar_t; `driveIsLocal` answers for a drive letter (the
// character before the colon) whether it is a fixed local drive.
template <class Text, class DriveIsLocal>
bool IconMayBlock(const Text& path, DriveIsLocal driveIsLocal) {
    const std::size_t n = path.size();
    // UNC paths (\\server\share), and the \\?\ and \\.\ forms, which may name either.
    if (n >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'))
        return true;
    if (n >= 4 && path[n - 4] == '.') {
        auto lower = [](auto c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
        const auto a = lower(path[n - 3]), b = lower(path[n - 2]), c = lower(path[n - 1]);
        if ((a == 'l' && b == 'n' && c == 'k') || (a == 'u' && b == 'r' && c == 'l') ||
            (a == 'p' && b == 'i' && c == 'f'))
            return true;
    }
    if (n >= 2 && path[1] == ':')
        return !driveIsLocal(path[0]);
    return false; // relative to the current folder, which the program's start found
}

} // namespace qm
