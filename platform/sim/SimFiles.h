// The simulated file system: whole files by path, with the faults a save must survive.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm::sim {

class SimFiles {
  public:
    // Set-up and inspection; paths compare without regard to case, as on Windows.
    void put(const std::string& path, const std::string& data) { files_[Key(path)] = {path, data}; }
    std::optional<std::string> get(const std::string& path) const;
    bool exists(const std::string& path) const { return files_.count(Key(path)) != 0; }
    std::vector<std::string> paths() const; // as first written, in order of their keys

    // Faults. Files that another program holds open without sharing them: they cannot be
    // read, written, copied from or over, moved or replaced, or removed, as on Windows.
    std::set<std::string> unreadable;
    // A write stops half-way, as when the disk fills up: the file keeps what got there.
    bool failWrites = false;
    // Copies and moves are refused (a file in the way held open, a read-only medium).
    bool failCopies = false;
    bool failMoves = false;

    struct Calls {
        std::size_t reads = 0, writes = 0, copies = 0, moves = 0, removes = 0;
    };
    const Calls& calls() const { return calls_; }

    // The platform's side.
    std::optional<std::string> read(const std::string& path, std::size_t limit);
    bool write(const std::string& path, const std::string& data);
    bool copy(const std::string& from, const std::string& to);
    bool move(const std::string& from, const std::string& to);
    bool remove(const std::string& path);

  private:
    struct File {
        std::string path, data;
    };
    static std::string Key(const std::string& path);
    bool locked(const std::string& path) const;

    std::map<std::string, File> files_;
    Calls calls_;
};

} // namespace qm::sim
