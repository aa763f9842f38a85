// The simulated file system: whole files by path, with the faults a save must survive, and the
// identities that tell whether two paths reach one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qm::sim {

class SimFiles {
  public:
    // Set-up and inspection. Paths compare as Windows compares file names (FoldFileName), after
    // the links below are followed.
    void put(const std::string& path, const std::string& data);
    std::optional<std::string> get(const std::string& path) const;
    bool exists(const std::string& path) const { return files_.count(Key(path)) != 0; }
    // A folder that holds or held a file, or that was made empty; a drive is one as "C:" and
    // as "C:\".
    bool folderExists(const std::string& path) const;
    void makeFolder(const std::string& path);
    std::vector<std::string> paths() const; // as first written, in order of their keys
    // Paths that begin with the folder `spelling` reach the files under `folder`: a drive
    // letter that subst or a mapped share gives a folder, a UNC path for a mapped drive, a
    // junction, Wine's Z: drive for the Unix tree. A link may lead to another one.
    void link(const std::string& spelling, const std::string& folder);

    // Faults. Files that another program holds open without sharing them: they cannot be
    // read, written, copied from or over, moved or replaced, or removed, as on Windows.
    std::set<std::string> unreadable;
    // A write stops half-way, as when the disk fills up: the file keeps what got there.
    bool failWrites = false;
    // Copies and moves are refused (a file in the way held open, a read-only medium).
    bool failCopies = false;
    bool failMoves = false;
    // The file system keeps no file ids (GetFileInformationByHandle fails, or gives 0), and
    // beyond that no path that a handle resolves to (GetFinalPathNameByHandle fails).
    bool noFileIds = false;
    bool noFinalPaths = false;

    struct Calls {
        std::size_t reads = 0, writes = 0, copies = 0, moves = 0, removes = 0, identities = 0;
    };
    const Calls& calls() const { return calls_; }
    // The reads of one file (by any spelling of its path), those that failed included.
    std::size_t readsOf(const std::string& path) const {
        const auto it = readsByKey_.find(Key(path));
        return it == readsByKey_.end() ? 0 : it->second;
    }

    // The platform's side.
    std::optional<std::string> read(const std::string& path, std::size_t limit);
    bool write(const std::string& path, const std::string& data);
    bool copy(const std::string& from, const std::string& to);
    bool move(const std::string& from, const std::string& to);
    bool remove(const std::string& path);
    // Platform::FileIdentity: the volume's serial number and the id of the file's folder,
    // with the file's name; without ids the folded path that the links lead to; the folded
    // text when the folder is not there or no path resolves.
    std::string identity(const std::string& path);

  private:
    struct File {
        std::string path, data;
    };
    // The folded path, with the links followed.
    std::string Key(const std::string& path) const;
    // The file at `key`, made with its folders when it is new.
    File& Place(const std::string& key, const std::string& path);
    bool locked(const std::string& path) const;

    std::map<std::string, File> files_;
    // Every folder that holds or held a file, by key, with its id.
    std::map<std::string, std::uint64_t> folders_;
    std::vector<std::pair<std::string, std::string>> links_; // folded spelling, folded folder
    std::uint64_t nextId_ = 0x10000;
    Calls calls_;
    std::map<std::string, std::size_t> readsByKey_;
};

} // namespace qm::sim
