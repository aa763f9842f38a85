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

std::optional<std::string> SimFiles::read(const std::string& path, std::size_t limit) {
    ++calls_.reads;
    auto it = files_.find(Key(path));
    const bool locked = std::any_of(unreadable.begin(), unreadable.end(),
                                    [&](const std::string& p) { return EqualsNoCase(p, path); });
    if (it == files_.end() || locked)
        return std::nullopt;
    return it->second.data.substr(0, limit);
}

bool SimFiles::write(const std::string& path, const std::string& data) {
    ++calls_.writes;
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
    if (failCopies || it == files_.end())
        return false;
    const std::string data = it->second.data;
    files_[Key(to)] = {to, data};
    return true;
}

bool SimFiles::move(const std::string& from, const std::string& to) {
    ++calls_.moves;
    auto it = files_.find(Key(from));
    if (failMoves || it == files_.end())
        return false;
    File file{to, it->second.data};
    files_.erase(it);
    files_[Key(to)] = file;
    return true;
}

bool SimFiles::remove(const std::string& path) {
    ++calls_.removes;
    return files_.erase(Key(path)) != 0;
}

} // namespace qm::sim
