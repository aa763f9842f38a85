#include "platform/sim/SimFiles.h"

#include "platform/sim/SimText.h"

#include <algorithm>

namespace qm::sim {

std::string SimFiles::Key(const std::string& path) {
    std::string key = path;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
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
                       [&](const std::string& p) { return EqualsNoCase(p, path); });
}

std::optional<std::string> SimFiles::read(const std::string& path, std::size_t limit) {
    ++calls_.reads;
    auto it = files_.find(Key(path));
    if (it == files_.end() || locked(path))
        return std::nullopt;
    return it->second.data.substr(0, limit);
}

bool SimFiles::write(const std::string& path, const std::string& data) {
    ++calls_.writes;
    if (locked(path))
        return false;
    if (failWrites) {
        files_[Key(path)] = {path, data.substr(0, data.size() / 2)};
        return false;
    }
    files_[Key(path)] = {path, data};
    return true;
}

bool SimFiles::copy(const std::string& from, const std::string& to) {
    ++calls_.copies;
    auto it = files_.find(Key(from));
    if (failCopies || it == files_.end() || locked(from) || locked(to))
        return false;
    const std::string data = it->second.data;
    files_[Key(to)] = {to, data};
    return true;
}

bool SimFiles::move(const std::string& from, const std::string& to) {
    ++calls_.moves;
    auto it = files_.find(Key(from));
    if (failMoves || it == files_.end() || locked(from) || locked(to))
        return false;
    File file{to, it->second.data};
    files_.erase(it);
    files_[Key(to)] = file;
    return true;
}

bool SimFiles::remove(const std::string& path) {
    ++calls_.removes;
    if (locked(path))
        return false;
    return files_.erase(Key(path)) != 0;
}

} // namespace qm::sim
