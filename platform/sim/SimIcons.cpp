#include "platform/sim/SimIcons.h"

#include "platform/IconPaths.h"
#include "platform/sim/SimPlatform.h"

#include <algorithm>

namespace qm::sim {

using State = SimIconRequest::State;

std::vector<std::string> SimIcons::waiting() const {
    std::vector<std::string> paths;
    for (const SimIconRequest& r : requests_) {
        if (r.state == State::Waiting) {
            paths.push_back(r.path);
        }
    }
    return paths;
}

bool SimIcons::mayBlock(const std::string& path) const {
    return IconMayBlock(path, [this](char drive) {
        const char upper =
            drive >= 'a' && drive <= 'z' ? static_cast<char>(drive - 'a' + 'A') : drive;
        return blockingDrives.find(upper) == std::string::npos;
    });
}

bool SimIcons::finish(const std::string& path, bool withIcon) {
    for (std::size_t i = 0; i < requests_.size(); ++i) {
        SimIconRequest& r = requests_[i];
        if (r.state != State::Waiting || r.path != path) {
            continue;
        }
        if (!mayBlock(path)) {
            for (std::size_t j = 0; j < i; ++j) {
                if (requests_[j].state == State::Waiting && !mayBlock(requests_[j].path)) {
                    os_.fail("icons: " + path + " answered before " + requests_[j].path +
                             ", a local path asked for first");
                    return false;
                }
            }
        }
        r.state = State::Finished;
        if (withIcon) {
            r.bitmap = nextBitmap_ += 4;
            bitmaps_[r.bitmap] = SimBitmap{r.path, r.size, false};
        }
        finished_.push_back(i);
        return true;
    }
    return false;
}

std::size_t SimIcons::finishAll() {
    std::size_t n = 0;
    for (const std::string& path : waiting()) {
        n += finish(path) ? 1 : 0;
    }
    return n;
}

const SimBitmap* SimIcons::bitmap(BitmapId bitmap) const {
    auto it = bitmaps_.find(bitmap);
    return it == bitmaps_.end() ? nullptr : &it->second;
}

std::size_t SimIcons::liveBitmaps() const {
    return static_cast<std::size_t>(std::count_if(bitmaps_.begin(), bitmaps_.end(),
                                                  [](const auto& b) { return !b.second.deleted; }));
}

void SimIcons::fetch(const std::string& path, int size, IconSink* sink, std::uint64_t ticket) {
    if (sink == nullptr) {
        os_.fail("an icon was asked for without anyone to hear the answer");
        return;
    }
    requests_.push_back({path, size, sink, ticket, State::Waiting, 0});
}

void SimIcons::cancel(IconSink* sink) {
    for (SimIconRequest& r : requests_) {
        if (r.sink != sink || (r.state != State::Waiting && r.state != State::Finished)) {
            continue;
        }
        // A finished answer that has not been handed over yet is freed with the request.
        if (r.state == State::Finished && r.bitmap != 0) {
            bitmaps_[r.bitmap].deleted = true;
        }
        r.state = State::Cancelled;
    }
    finished_.erase(
        std::remove_if(finished_.begin(), finished_.end(),
                       [&](std::size_t i) { return requests_[i].state == State::Cancelled; }),
        finished_.end());
}

bool SimIcons::remove(BitmapId bitmap) {
    auto it = bitmaps_.find(bitmap);
    if (it == bitmaps_.end() || it->second.deleted) {
        return false;
    }
    it->second.deleted = true;
    return true;
}

bool SimIcons::hasFinished() const {
    return !finished_.empty();
}

void SimIcons::deliverOne() {
    if (finished_.empty()) {
        return;
    }
    SimIconRequest& r = requests_[finished_.front()];
    finished_.erase(finished_.begin());
    r.state = State::Delivered;
    // The sink may ask again from inside its answer, which moves the requests.
    IconSink* sink = r.sink;
    const std::uint64_t ticket = r.ticket;
    sink->OnFileIcon(ticket, r.bitmap, os_.folders().isFolder(r.path));
}

// ---- The platform's calls

void SimPlatform::DeleteBitmap(BitmapId bitmap) {
    for (const auto& [handle, m] : menus_) {
        if (m.destroyed) {
            continue;
        }
        for (const SimMenuItem& item : m.items) {
            if (item.bitmap == bitmap) {
                fail("a bitmap was freed while menu item " + std::to_string(item.id) +
                     " still shows it");
            }
        }
    }
    if (!icons_.remove(bitmap)) {
        fail("a bitmap was freed that is no live bitmap");
    }
}

} // namespace qm::sim
