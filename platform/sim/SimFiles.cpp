#include "platform/sim/SimFiles.h"

#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimText.h"

#include "platform/Utf.h"

#include <algorithm>

namespace qm::sim {

namespace {

// The volume a key lies on: its drive ("c:"), or the server and share of a UNC path.
std::string VolumeOf(const std::string& key) {
    std::size_t end = key.find('\\');
    if (key.compare(0, 2, "\\\\") == 0) {
        end = key.find('\\', 2);
        end = end == std::string::npos ? end : key.find('\\', end + 1);
    }
    return key.substr(0, end);
}

std::string HexOf(std::uint64_t value) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (int shift = 60; shift >= 0; shift -= 4)
        text += kHex[(value >> shift) & 0xF];
    return text;
}

} // namespace

std::string SimFiles::Key(const std::string& path) const {
    std::string key = FoldFileName(path);
    // Each step replaces a prefix by what it links to; a cycle of links ends the walk, as the
    // system's limit on reparse points does.
    for (std::size_t hops = 0; hops <= links_.size(); ++hops) {
        const std::pair<std::string, std::string>* best = nullptr;
        for (const auto& l : links_) {
            const bool under = key.compare(0, l.first.size(), l.first) == 0 &&
                               (key.size() == l.first.size() || key[l.first.size()] == '\\');
            if (under && (!best || l.first.size() > best->first.size()))
                best = &l;
        }
        if (!best)
            break;
        key = best->second + key.substr(best->first.size());
    }
    return key;
}

void SimFiles::link(const std::string& spelling, const std::string& folder) {
    links_.emplace_back(FoldFileName(spelling), FoldFileName(folder));
}

SimFiles::File& SimFiles::Place(const std::string& key, const std::string& path) {
    for (std::size_t slash = key.find('\\'); slash != std::string::npos;
         slash = key.find('\\', slash + 1))
        folders_.try_emplace(key.substr(0, slash), ++nextId_);
    auto [it, added] = files_.try_emplace(key);
    if (added)
        it->second.path = path;
    return it->second;
}

bool SimFiles::folderExists(const std::string& path) const {
    std::string key = Key(path);
    if (!key.empty() && key.back() == '\\')
        key.pop_back();
    return folders_.count(key) != 0;
}

void SimFiles::makeFolder(const std::string& path) {
    const std::string key = Key(path) + "\\";
    for (std::size_t slash = key.find('\\'); slash != std::string::npos;
         slash = key.find('\\', slash + 1))
        folders_.try_emplace(key.substr(0, slash), ++nextId_);
}

void SimFiles::put(const std::string& path, const std::string& data) {
    Place(Key(path), path).data = data;
}

std::optional<std::string> SimFiles::get(const std::string& path) const {
    auto it = files_.find(Key(path));
    return it == files_.end() ? std::nullopt : std::optional<std::string>(it->second.data);
}

std::vector<std::string> SimFiles::paths() const {
    std::vector<std::string> out;
    for (const auto& [key, file] : files_)
        out.push_back(file.path);
    return out;
}

bool SimFiles::locked(const std::string& path) const {
    return std::any_of(unreadable.begin(), unreadable.end(),
                       [&](const std::string& p) { return Key(p) == Key(path); });
}

std::optional<std::string> SimFiles::read(const std::string& path, std::size_t limit) {
    ++calls_.reads;
    const std::string key = Key(path);
    ++readsByKey_[key];
    auto it = files_.find(key);
    if (it == files_.end() || locked(path))
        return std::nullopt;
    return it->second.data.substr(0, limit);
}

bool SimFiles::write(const std::string& path, const std::string& data) {
    ++calls_.writes;
    if (locked(path))
        return false;
    Place(Key(path), path).data = failWrites ? data.substr(0, data.size() / 2) : data;
    return !failWrites;
}

bool SimFiles::copy(const std::string& from, const std::string& to) {
    ++calls_.copies;
    auto it = files_.find(Key(from));
    if (failCopies || it == files_.end() || locked(from) || locked(to))
        return false;
    const std::string data = it->second.data;
    Place(Key(to), to).data = data;
    return true;
}

bool SimFiles::move(const std::string& from, const std::string& to) {
    ++calls_.moves;
    auto it = files_.find(Key(from));
    if (failMoves || it == files_.end() || locked(from) || locked(to))
        return false;
    const std::string data = it->second.data;
    files_.erase(it);
    File& moved = Place(Key(to), to);
    moved = {to, data};
    return true;
}

bool SimFiles::remove(const std::string& path) {
    ++calls_.removes;
    if (locked(path))
        return false;
    return files_.erase(Key(path)) != 0;
}

std::string SimFiles::identity(const std::string& path) {
    ++calls_.identities;
    const std::string key = Key(path);
    const std::size_t name = key.rfind('\\');
    auto folder = name == std::string::npos ? folders_.end() : folders_.find(key.substr(0, name));
    if (folder == folders_.end() || (noFileIds && noFinalPaths))
        return "text:" + FoldFileName(path);
    if (noFileIds)
        return "path:" + key;
    // Each volume's serial number: the same for every path that reaches the volume.
    return "id:" + HexOf(std::hash<std::string>{}(VolumeOf(key))) + ":" + HexOf(folder->second) +
           key.substr(name);
}

// ---- The platform's calls

bool SimPlatform::SameFileName(const std::string& a, const std::string& b) {
    return FoldFileName(a) == FoldFileName(b);
}

bool SimPlatform::SameTextForUser(const std::string& a, const std::string& b) {
    return FoldForUser(a) == FoldForUser(b);
}

std::string SimPlatform::ProgramFileKey() {
    std::string key;
    for (const char16_t unit : Utf8ToUtf16(UpperFileName(moduleFileName))) {
        key += static_cast<char>(unit & 0xFF);
        key += static_cast<char>(unit >> 8);
    }
    return key;
}

bool SimPlatform::CanOpenFile(const std::string& path) {
    return std::any_of(openableFiles.begin(), openableFiles.end(),
                       [&](const std::string& f) { return EqualsNoCase(f, path); });
}

} // namespace qm::sim
