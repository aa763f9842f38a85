// The program icons of the item menu.
//
// A local file's icon takes the shell a few milliseconds, and a thread of its own would cost
// more memory than all the icons (Wine commits each thread's stack, and keeps it after the
// thread ends). So local paths are asked for on the GUI thread, in order, one icon per turn
// of its message loop, so that a click waits for one icon at most: each turn is a posted
// message, or a timer's when input or painting waits (both come before a timer), and the
// first one of a run is a timer's, after what the program was doing when it asked.
//
// The shell may take its time over other paths: a file on a network share that does not
// answer, a drive that spins up. Those (IconMayBlock) are asked for on a few worker threads,
// each with its own COM apartment, started only when such a path comes: a request for a path
// that one of them already has goes to that one, else to an idle one, else to a new one up
// to kBlockingLanes, else to the one with the least to do. Each finished icon goes into a
// queue that the GUI thread empties when a posted message wakes it; a worker itself never
// touches a window or a menu.
#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qm {

// One icon asked for: where it goes, and the serial that tells a cancelled request; once a
// worker has done it, its answer too.
struct IconJob {
    std::wstring path;
    int size = 0;
    IconSink* sink = nullptr;
    std::uint64_t ticket = 0;
    std::uint64_t serial = 0;
    void* bitmap = nullptr; // HBITMAP; null for none
    // The path is a folder; for a listing, it could be read, and the path has been replaced
    // by its names.
    bool folder = false;
};

class IconWorker {
  public:
    IconWorker() = default;
    // Stops the worker; a worker still held up by the shell is left to end with the process.
    ~IconWorker();
    IconWorker(const IconWorker&) = delete;
    IconWorker& operator=(const IconWorker&) = delete;

    // With `size` 0, the folder's names instead, read on a worker whatever the path: a listing
    // takes longer than an icon.
    void Fetch(std::wstring path, int size, IconSink* sink, std::uint64_t ticket);
    void Cancel(IconSink* sink);

    // The GUI thread's side of the queue: hands the finished icons to their sinks.
    void Deliver();
    // One turn of the local paths: the next one's icon, to its sink.
    void Turn();
    // The GUI thread's COM apartment, which the shell wants for its icons of documents,
    // folders and files of no known type.
    void EnsureApartment();
    // Hands what the workers finish to its sinks, from inside this call, until `done` or `ms`
    // have passed.
    void Await(unsigned ms, const bool& done);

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
    void ScheduleTurn(bool first);

    std::vector<IconJob> local_; // in the order asked for
    bool turnDue_ = false;       // a turn is posted or its timer set
    bool inTurn_ = false;        // the shell is being asked for one now
    std::uintptr_t timer_ = 0;   // the thread's timer of the next turn
    bool apartmentTried_ = false;
    bool apartment_ = false; // this thread's apartment, owed its CoUninitialize
    void* ole_ = nullptr;    // HMODULE
    // The drive letter last asked for, whether it is a fixed local one, and when it was asked
    // (GetTickCount's clock).
    wchar_t lastDrive_ = 0;
    bool driveLocal_ = false;
    unsigned long driveAt_ = 0;
    Lane blocking_[kBlockingLanes]; // started in order, as paths come
    void* wakeWindow_ = nullptr;    // HWND
    bool failed_ = false;
    std::uint64_t nextSerial_ = 1;
    // Per sink, the first request serial that still counts: answers to older ones are dropped.
    // The program has two sinks, the item menu's icons and the folders' submenus.
    struct Cutoff {
        IconSink* sink;
        std::uint64_t serial;
    };
    Cutoff cutoffs_[4] = {};
};

} // namespace qm
