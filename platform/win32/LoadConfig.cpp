// The program file's load configuration, the one place where the loader learns, before any of
// our code runs, where to look for the DLLs that qmoor.exe imports and those that they import.
//
// A portable copy lives where anyone may drop files beside it (a download folder, a USB
// stick). Without a word from the image, the loader resolves imports by the standard search
// order, whose first place after the KnownDLLs is the program's own folder: an import that is
// no KnownDLL, found there, would run its DllMain in our process before QmStart. The program's
// five imports are KnownDLLs today; the flags keep the next one from that folder too. From
// Windows 10 1607 on, the loader takes the load configuration's DependentLoadFlags as the
// LoadLibraryEx flags of every import it resolves for this image; LOAD_LIBRARY_SEARCH_SYSTEM32
// leaves System32 as the only place. Wine does not read them. (Later loads are restricted by
// QmStart and SystemLibrary.)
//
// MinGW's run-time library brings no load configuration of its own, and this toolchain's GNU ld
// (2.40) neither sets the flags nor fills the image's load configuration directory from the
// symbol `_load_config_used`: scripts/load-config.sh writes the directory after the link, from
// the symbol's address in the linker's map and the size in the structure's first field. The
// structure is the 64-bit one up to SEHandlerCount, a size every loader reads; everything but
// the size and the flags stays zero (no security cookie, no control-flow guard).
#include "platform/win32/WinApi.h"

#include <cstddef>
#include <cstdint>

namespace {

struct LoadConfig64 {
    std::uint32_t size;
    std::uint32_t timeDateStamp;
    std::uint16_t majorVersion;
    std::uint16_t minorVersion;
    std::uint32_t globalFlagsClear;
    std::uint32_t globalFlagsSet;
    std::uint32_t criticalSectionDefaultTimeout;
    std::uint64_t deCommitFreeBlockThreshold;
    std::uint64_t deCommitTotalFreeThreshold;
    std::uint64_t lockPrefixTable;
    std::uint64_t maximumAllocationSize;
    std::uint64_t virtualMemoryThreshold;
    std::uint64_t processAffinityMask;
    std::uint32_t processHeapFlags;
    std::uint16_t csdVersion;
    std::uint16_t dependentLoadFlags;
    std::uint64_t editList;
    std::uint64_t securityCookie;
    std::uint64_t seHandlerTable;
    std::uint64_t seHandlerCount;
};

// Where the documented layout has them.
static_assert(offsetof(LoadConfig64, dependentLoadFlags) == 0x4E, "DependentLoadFlags");
static_assert(sizeof(LoadConfig64) == 0x70, "the load configuration up to SEHandlerCount");

constexpr LoadConfig64 SystemOnly() {
    LoadConfig64 config{};
    config.size = sizeof(LoadConfig64);
    config.dependentLoadFlags = LOAD_LIBRARY_SEARCH_SYSTEM32;
    return config;
}

} // namespace

// Constant data in .rdata, as the loader expects it; "used" keeps it through the section
// garbage collection, since nothing in the program refers to it.
extern "C" __attribute__((used)) constexpr LoadConfig64 _load_config_used = SystemOnly();
