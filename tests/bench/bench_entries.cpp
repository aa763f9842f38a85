// Load and save of a full entry table on the simulated registry: time, and heap allocations
// per iteration (the program runs this at every start, every settings OK and every exit). The
// allocation count covers the framework and the simulated registry as well as the entry code.
#include "entries/EntryStorage.h"
#include "entries/EntryTable.h"

#include "framework/WinApp.h"
#include "platform/sim/SimPlatform.h"
#include "tests/bench/alloc_count.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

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
    const long long start = AllocationCount();
    for (auto _ : state) {
        LoadEntries(t);
        benchmark::DoNotOptimize(t);
    }
    Report(state, AllocationCount() - start);
}
BENCHMARK(BM_LoadFullTable);

// Into a fresh table each time, as the menu page does when the settings sheet opens: the
// strings cannot reuse their buffers.
void BM_LoadIntoNewTable(benchmark::State& state) {
    Profile p;
    SaveEntries(FullTable());
    long long allocations = 0;
    for (auto _ : state) {
        const long long start = AllocationCount();
        auto t = std::make_unique<EntryTable>();
        LoadEntries(*t);
        benchmark::DoNotOptimize(t->names[49]);
        allocations += AllocationCount() - start - 1; // not the table itself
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
    const long long start = AllocationCount();
    for (auto _ : state)
        SaveEntries(t);
    Report(state, AllocationCount() - start);
}
BENCHMARK(BM_SaveFullTable);

// A portable copy's qmoor.ini grown by hand: the 49 entries, then a megabyte of lines of ten
// bytes (about 100,000), each a name of no use to the program. A reading that looks each name
// up among those before it takes seconds here; one in time proportional to the file, a few ms.
struct LargeProfileFile {
    static constexpr char kIni[] = "E:\\Quillmoor\\qmoor.ini";
    LargeProfileFile() {
        app.Attach(os);
        app.SetProfileFile(kIni);
        os.files().put(kIni, "");
        SaveEntries(FullTable());
        std::string text = *os.files().get(kIni);
        for (int n = 0; text.size() + 10 <= (1u << 20); ++n) {
            const std::string digits = std::to_string(1000000 + n).substr(1);
            text += "v" + digits + "=\r\n";
        }
        os.files().put(kIni, text);
        bytes = text.size();
    }
    SimPlatform os;
    CWinApp app;
    std::size_t bytes = 0;
};

void BM_LoadFromLargeProfileFile(benchmark::State& state) {
    LargeProfileFile p;
    EntryTable t;
    for (auto _ : state) {
        LoadEntries(t);
        benchmark::DoNotOptimize(t);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes));
}
BENCHMARK(BM_LoadFromLargeProfileFile)->Unit(benchmark::kMillisecond);

// One entry's name changed, as an OK of the settings sheet saves it: the file read, the two
// lines rewritten in their places, the whole written anew.
void BM_SaveOneChangeIntoLargeProfileFile(benchmark::State& state) {
    LargeProfileFile p;
    EntryTable t = FullTable();
    int round = 0;
    for (auto _ : state) {
        t.names[7] = CString(std::string(kTextSize, static_cast<char>('a' + round++ % 26)));
        benchmark::DoNotOptimize(SaveEntries(t));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes));
}
BENCHMARK(BM_SaveOneChangeIntoLargeProfileFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
