// The function table of a 64-bit Windows program file, written as small as its meaning allows.
//
// On x64 Windows every function that allocates stack or saves a register needs an entry in the
// function table (.pdata) that points at its unwind record (.xdata), so that an exception or a
// stack walk can get through its frame. GNU's tools give every function an entry and a record
// of its own. Two things in that are more than Windows needs:
// - A function that changes no register the caller keeps and no stack (a record with no unwind
//   code, no frame register and no handler) needs no entry at all: a frame without an entry is
//   unwound by taking the return address from the top of the stack, which is exactly right for
//   such a function.
// - An unwind record describes a prologue relative to the function's own start, so functions
//   whose prologues are alike can share one record. Most records are alike.
// TidyUnwindTables drops the entries of the first kind and shares the records, and moves the
// file's later sections up by what the two sections lost. No section's address in memory
// changes, so nothing that refers to the program's code or data does either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::pe {

struct TidyReport {
    bool changed = false;
    std::string reason; // why the file was left as it was, when it was
    std::size_t entriesBefore = 0, entriesAfter = 0;
    std::size_t recordBytesBefore = 0, recordBytesAfter = 0;
    std::size_t fileBefore = 0, fileAfter = 0;
};

// Rewrites `image`, a PE32+ file for x64, in place. An image that is not one, or that holds
// anything the rewrite would have to understand and does not (unwind records with handlers or
// chained records, relocations inside the two tables, a certificate, debug data, data after the
// last section, a function table that shares its section), is left as it is, with the reason.
TidyReport TidyUnwindTables(std::vector<std::uint8_t>& image);

// The image checksum of the optional header: the file's 16-bit words added with the carry
// folded back in, the checksum field counted as zero, plus the file's length.
std::uint32_t ImageChecksum(const std::vector<std::uint8_t>& image);

} // namespace qm::pe
