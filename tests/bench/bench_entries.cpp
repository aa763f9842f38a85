// Load and save of a full entry table on the simulated registry: time, and heap allocations
// per iteration (the program runs this at every start, every settings OK and every exit).
#include "entries/EntryStorage.h"
#include "entries/EntryTable.h"

#include "framework/WinApp.h"
#include "platform/sim/SimPlatform.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {

std::atomic<long long> g_allocations{0};

} // namespace

// Every allocation of the binary passes here, so the counter covers the framework and the
// simulated registry as well as the entry code. Kept out of line: inlined, GCC pairs the
// `new` expressions with the free() inside and warns of a mismatch that is not there.
__attribute__((noinline)) void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using qm::sim::SimPlatform;

constexpr std::size_t kTextSize = 1024;

EntryTable FullTable() {
    EntryTable t;
    for (int i = 0; i < ENTRY_SLOT_COUNT; ++i) {
        const std::string tag = std::to_string(i);
        t.names[i] = CString(tag + std::string(kTextSize - tag.size(), 'n'));
        t.files[i] = CString(tag + std::string(kTextSize - tag.size(), 'f'));
        t.folders[i] = CString(tag + std::string(kTextSize - tag.size(), 'd'));
    }
    t.count = ENTRY_SLOT_COUNT;
    return t;
}

struct Profile {
    Profile() {
        app.Attach(os);
        app.m_pszAppName = "Quillmoor";
        app.SetRegistryKey("Velkor");
    }
    SimPlatform os;
    CWinApp app;
};

void Report(benchmark::State& state, long long allocations) {
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 3 * ENTRY_SLOT_COUNT *
                            static_cast<std::int64_t>(kTextSize));
}

void BM_LoadFullTable(benchmark::State& state) {
    Profile p;
    SaveEntries(FullTable());
    EntryTable t;
    const long long start = g_allocations.load();
    for (auto _ : state) {
        LoadEntries(t);
        benchmark::DoNotOptimize(t);
    }
    Report(state, g_allocations.load() - start);
}
BENCHMARK(BM_LoadFullTable);

// Into a fresh table each time, as the menu page does when the settings sheet opens: the
// strings cannot reuse their buffers.
void BM_LoadIntoNewTable(benchmark::State& state) {
    Profile p;
    SaveEntries(FullTable());
    long long allocations = 0;
    for (auto _ : state) {
        const long long start = g_allocations.load();
        auto t = std::make_unique<EntryTable>();
        LoadEntries(*t);
        benchmark::DoNotOptimize(t->names[49]);
        allocations += g_allocations.load() - start - 1; // not the table itself
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    Report(state, allocations);
}
BENCHMARK(BM_LoadIntoNewTable);

void BM_SaveFullTable(benchmark::State& state) {
    Profile p;
    const EntryTable t = FullTable();
    SaveEntries(t); // the values exist, as after the first exit
    const long long start = g_allocations.load();
    for (auto _ : state)
        SaveEntries(t);
    Report(state, g_allocations.load() - start);
}
BENCHMARK(BM_SaveFullTable);

} // namespace

BENCHMARK_MAIN();
