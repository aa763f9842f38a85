// The simulated folder listings: a tree of folders and files, read as the platform reads them,
// off the GUI thread. A listing is answered at the next pump, one per turn of the loop;
// a folder may be made to block until the test releases it, or to fail.
#pragma once

#include "platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qm::sim {

struct SimFolderRequest {
    std::string path;
    IconSink* sink = nullptr;
    std::uint64_t ticket = 0;
    enum class State { Waiting, Ready, Delivered, Cancelled } state = State::Waiting;
};

class SimFolders {
  public:
    // Adds the file or folder `path` (FILE_ATTRIBUTE_DIRECTORY 0x10 in `attributes` for a
    // folder) with the folders above it; items list in the order they were added, as a file
    // system that keeps no order gives them.
    void add(const std::string& path, unsigned attributes = 0);
    // Reads of these folders wait until release(); reads of the failing ones fail (a share
    // that is gone, a folder without access). Paths compare as Windows compares file names.
    std::set<std::string> blocking, failing;
    // The waiting reads of `path` are done: answered at the next pump. False when none waits.
    bool release(const std::string& path);

    const std::vector<SimFolderRequest>& requests() const { return requests_; }

    // Whether `path` is a folder that opens, as the icons' look-up finds it.
    bool isFolder(const std::string& path) const;

    // The platform's side.
    void list(const std::string& path, IconSink* sink, std::uint64_t ticket);
    void cancel(IconSink* sink);
    bool hasReady() const;
    void deliverOne(); // the oldest ready answer, to its sink

  private:
    bool in(const std::set<std::string>& set, const std::string& path) const;
    struct Item {
        std::string name;
        unsigned attributes;
    };
    std::map<std::string, std::vector<Item>> folders_; // by folded path
    std::vector<SimFolderRequest> requests_;
    std::vector<std::size_t> ready_; // indexes into requests_, in the order done
};

// StrCmpLogicalW's order: case ignored, runs of digits by their value, then by length.
int CompareLogically(const std::string& a, const std::string& b);

} // namespace qm::sim
