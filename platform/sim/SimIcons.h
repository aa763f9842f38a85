// The simulated shell's program icons: the requests the program has made, answered when the
// test says so. The real platform answers local paths on the GUI thread, one per turn of its
// loop, in order, and paths that may block on workers whenever the shell is done; the test
// decides when a turn or a worker gets to a request.
#pragma once

#include "platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qm::sim {

class SimPlatform;

struct SimIconRequest {
    enum class State { Waiting, Finished, Delivered, Cancelled };
    std::string path;
    int size = 0;
    IconSink* sink = nullptr;
    std::uint64_t ticket = 0;
    State state = State::Waiting;
    BitmapId bitmap = 0; // once finished; 0 when the shell gave no icon
};

// What a bitmap shows: the icon of `path` at `size` pixels.
struct SimBitmap {
    std::string path;
    int size = 0;
    bool deleted = false;
};

class SimIcons {
  public:
    explicit SimIcons(SimPlatform& os) : os_(os) {}

    // Drive letters (upper case) of network, removable and optical drives; every other drive
    // is a fixed local one.
    std::string blockingDrives;
    // Whether the platform asks for the path's icon apart from the local ones, which it
    // answers strictly in the order they were asked for.
    bool mayBlock(const std::string& path) const;

    // Every request ever made, in order.
    const std::vector<SimIconRequest>& requests() const { return requests_; }
    // The paths of the requests that wait for the worker, in order.
    std::vector<std::string> waiting() const;
    // The oldest waiting request for `path` is done: its bitmap exists from now on and
    // reaches the program at the next pump, each on a turn of its own.
    // `withIcon` false: the shell had none. False when no request for the path waits. A local
    // path's answer cannot overtake an older local one (the test fails); one that may block
    // comes whenever it comes.
    bool finish(const std::string& path, bool withIcon = true);
    // Finishes every waiting request; returns how many.
    std::size_t finishAll();

    const SimBitmap* bitmap(BitmapId bitmap) const;
    std::size_t liveBitmaps() const;

    // The platform's side.
    void fetch(const std::string& path, int size, IconSink* sink, std::uint64_t ticket);
    void cancel(IconSink* sink);
    // False for a handle that is no live bitmap.
    bool remove(BitmapId bitmap);
    bool hasFinished() const;
    void deliverOne(); // the oldest finished answer, to its sink

  private:
    SimPlatform& os_;
    std::vector<SimIconRequest> requests_;
    std::vector<std::size_t> finished_; // indexes into requests_, in the order finished
    std::map<BitmapId, SimBitmap> bitmaps_;
    BitmapId nextBitmap_ = 0xB0000;
};

} // namespace qm::sim
