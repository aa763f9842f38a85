#include "platform/sim/SimFolders.h"

#include "platform/sim/SimText.h"

#include <algorithm>

namespace qm::sim {

namespace {
constexpr unsigned kDirectory = 0x10, kHidden = 0x2, kSystem = 0x4;

std::string Trimmed(std::string path) {
    while (path.size() > 3 && path.back() == '\\') {
        path.pop_back();
    }
    return path;
}
} // namespace

void SimFolders::add(const std::string& path, unsigned attributes) {
    const std::string full = Trimmed(path);
    if (attributes & kDirectory) {
        folders_[FoldFileName(full)];
    }
    const std::size_t slash = full.rfind('\\');
    if (slash == std::string::npos) {
        return;
    }
    std::string parent = full.substr(0, slash);
    if (parent.size() == 2 && parent[1] == ':') {
        parent += '\\';
    } else if (folders_.count(FoldFileName(parent)) == 0) {
        add(parent, kDirectory);
    }
    folders_[FoldFileName(parent)].push_back({full.substr(slash + 1), attributes});
}

bool SimFolders::in(const std::set<std::string>& set, const std::string& path) const {
    return std::any_of(set.begin(), set.end(), [&](const std::string& p) {
        return FoldFileName(Trimmed(p)) == FoldFileName(Trimmed(path));
    });
}

bool SimFolders::release(const std::string& path) {
    bool any = false;
    for (std::size_t i = 0; i < requests_.size(); ++i) {
        SimFolderRequest& r = requests_[i];
        if (r.state == SimFolderRequest::State::Waiting &&
            FoldFileName(Trimmed(r.path)) == FoldFileName(Trimmed(path))) {
            r.state = SimFolderRequest::State::Ready;
            ready_.push_back(i);
            any = true;
        }
    }
    return any;
}

bool SimFolders::isFolder(const std::string& path) const {
    return folders_.count(FoldFileName(Trimmed(path))) != 0 && !in(failing, path);
}

void SimFolders::list(const std::string& path, IconSink* sink, std::uint64_t ticket) {
    requests_.push_back({path, sink, ticket, SimFolderRequest::State::Waiting});
    if (!in(blocking, path)) {
        requests_.back().state = SimFolderRequest::State::Ready;
        ready_.push_back(requests_.size() - 1);
    }
}

void SimFolders::cancel(IconSink* sink) {
    for (SimFolderRequest& r : requests_) {
        if (r.sink == sink && (r.state == SimFolderRequest::State::Waiting ||
                               r.state == SimFolderRequest::State::Ready)) {
            r.state = SimFolderRequest::State::Cancelled;
        }
    }
    ready_.erase(std::remove_if(ready_.begin(), ready_.end(),
                                [&](std::size_t i) {
                                    return requests_[i].state == SimFolderRequest::State::Cancelled;
                                }),
                 ready_.end());
}

bool SimFolders::hasReady() const {
    return !ready_.empty();
}

void SimFolders::deliverOne() {
    if (ready_.empty()) {
        return;
    }
    SimFolderRequest& r = requests_[ready_.front()];
    ready_.erase(ready_.begin());
    r.state = SimFolderRequest::State::Delivered;
    // The sink may make more requests from inside its answer.
    IconSink* sink = r.sink;
    const std::uint64_t ticket = r.ticket;
    const std::string path = Trimmed(r.path);
    auto it = folders_.find(FoldFileName(path));
    const bool read = it != folders_.end() && !in(failing, path);
    // As the platform reads them: hidden and system items left out, folders first, each group
    // in Explorer's order.
    std::vector<std::string> listed;
    for (std::size_t i = 0; read && i < it->second.size(); ++i) {
        const Item& item = it->second[i];
        if ((item.attributes & (kHidden | kSystem)) == 0) {
            listed.push_back((item.attributes & kDirectory ? "/" : " ") + item.name);
        }
    }
    std::stable_sort(listed.begin(), listed.end(), [](const std::string& a, const std::string& b) {
        if (a[0] != b[0]) {
            return a[0] == '/';
        }
        return CompareLogically(a.substr(1), b.substr(1)) < 0;
    });
    std::string names;
    for (const std::string& name : listed) {
        names += name;
        names += '\0';
    }
    sink->OnFolderListed(ticket, read, names);
}

int CompareLogically(const std::string& a, const std::string& b) {
    const std::string x = FoldFileName(a), y = FoldFileName(b);
    std::size_t i = 0, j = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < x.size() && j < y.size()) {
        if (digit(x[i]) && digit(y[j])) {
            std::size_t ei = i, ej = j;
            while (ei < x.size() && digit(x[ei]))
                ++ei;
            while (ej < y.size() && digit(y[ej]))
                ++ej;
            std::size_t si = i, sj = j;
            while (si + 1 < ei && x[si] == '0')
                ++si;
            while (sj + 1 < ej && y[sj] == '0')
                ++sj;
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            const int c = x.compare(si, ei - si, y, sj, ej - sj);
            if (c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (x[i] != y[j])
            return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < x.size() || j < y.size())
        return i < x.size() ? 1 : -1;
    return 0;
}

} // namespace qm::sim
