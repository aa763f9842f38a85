// The program icons of the item menu, fetched on a thread of their own.
//
// The shell may take its time over an icon: a file on a network share that does not answer,
// a shell extension that loads a large library. None of that may hold up the GUI thread, so
// the shell is asked on a worker thread with its own COM apartment. Each finished icon goes
// into a queue that the GUI thread empties when a posted message wakes it; the worker itself
// never touches a window or a menu.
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

  private:
    bool Start();
    bool Stale(IconSink* sink, std::uint64_t serial) const;

    Shared* shared_ = nullptr;
    void* wakeWindow_ = nullptr; // HWND
    void* thread_ = nullptr;     // HANDLE
    bool failed_ = false;
    std::uint64_t nextSerial_ = 1;
    // Per sink, the first request serial that still counts: answers to older ones are dropped.
    std::vector<std::pair<IconSink*, std::uint64_t>> cutoffs_;
};

} // namespace qm
