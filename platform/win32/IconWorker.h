// The program icons of the item menu, fetched on threads of their own.
//
// The shell may take its time over an icon: a file on a network share that does not answer,
// a shell extension that loads a large library. None of that may hold up the GUI thread, so
// the shell is asked on worker threads, each with its own COM apartment. Local paths go to one
// worker, in order. Paths that may block (IconMayBlock) go to a few workers of their own,
// started only when such a path comes: a request for a path that one of them already has goes
// to that one, else to an idle one, else to a new one up to kBlockingLanes, else to the one
// with the least to do. Each finished icon goes into a queue that the GUI thread empties when
// a posted message wakes it; a worker itself never touches a window or a menu.
#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qm {

class IconWorker {
  public:
    IconWorker() = default;
    // Stops the worker; a worker still held up by the shell is left to end with the process.
    ~IconWorker();
    IconWorker(const IconWorker&) = delete;
    IconWorker& operator=(const IconWorker&) = delete;

    void Fetch(std::wstring path, int size, IconSink* sink, std::uint64_t ticket);
    void Cancel(IconSink* sink);

    // The GUI thread's side of the queue: hands the finished icons to their sinks.
    void Deliver();

    struct Shared; // what the worker thread sees

    // Every thread commits its stack under Wine, so only a few.
    static constexpr std::size_t kBlockingLanes = 3;

  private:
    struct Lane {
        Shared* shared = nullptr;
        void* thread = nullptr; // HANDLE
    };
    bool StartWindow();
    bool StartLane(Lane& lane);
    void StopLane(Lane& lane);
    Lane* LaneFor(const std::wstring& path);
    bool Stale(IconSink* sink, std::uint64_t serial) const;

    Lane local_;
    std::vector<Lane> blocking_;
    void* wakeWindow_ = nullptr; // HWND
    bool failed_ = false;
    std::uint64_t nextSerial_ = 1;
    // Per sink, the first request serial that still counts: answers to older ones are dropped.
    std::vector<std::pair<IconSink*, std::uint64_t>> cutoffs_;
};

} // namespace qm
