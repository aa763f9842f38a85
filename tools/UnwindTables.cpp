#include "UnwindTables.h"

#include <algorithm>
#include <map>
#include <optional>

namespace qm::pe {

namespace {

// Offsets in the optional header of PE32+, and of the data directories' entries.
constexpr std::size_t kInitializedDataSize = 8;
constexpr std::size_t kFileAlignment = 36;
constexpr std::size_t kHeadersSize = 60;
constexpr std::size_t kChecksum = 64;
constexpr std::size_t kDirectoryCount = 108;
constexpr std::size_t kDirectories = 112;
constexpr unsigned kExceptionDirectory = 3, kCertificateDirectory = 4, kRelocationDirectory = 5,
                   kDebugDirectory = 6;
constexpr std::uint32_t kInitializedData = 0x40; // IMAGE_SCN_CNT_INITIALIZED_DATA

std::uint32_t Get(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

void Put(std::vector<std::uint8_t>& b, std::size_t at, int bytes, std::uint32_t v) {
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct Section {
    std::size_t header = 0; // file offset of its entry in the section table
    std::string name;
    std::uint32_t virtualSize = 0, address = 0, rawSize = 0, rawOffset = 0, flags = 0;
};

struct Layout {
    std::size_t optional = 0; // file offset of the optional header
    std::uint32_t fileAlignment = 0, sectionAlignment = 0, headersSize = 0;
    std::vector<Section> sections;
    std::uint32_t directory[16][2] = {};
};

struct Entry {
    std::uint32_t begin = 0, end = 0;
    std::vector<std::uint8_t> record;
};

std::uint32_t Align(std::uint32_t n, std::uint32_t alignment) {
    return (n + alignment - 1) / alignment * alignment;
}

// The layout of a PE32+ file for x64, or the reason it is not one that can be read.
std::optional<Layout> ReadLayout(const std::vector<std::uint8_t>& b, std::string* why) {
    const auto fail = [&](const char* text) {
        *why = text;
        return std::nullopt;
    };
    if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z')
        return fail("not a program file");
    const std::size_t pe = Get(b, 0x3C, 4);
    if (pe + 24 > b.size() || Get(b, pe, 4) != 0x4550)
        return fail("no PE header");
    if (Get(b, pe + 4, 2) != 0x8664)
        return fail("not an x64 program");
    if (Get(b, pe + 12, 4) != 0)
        return fail("it keeps a symbol table");
    Layout l;
    l.optional = pe + 24;
    const std::size_t optionalSize = Get(b, pe + 20, 2);
    const std::size_t count = Get(b, pe + 6, 2);
    const std::size_t table = l.optional + optionalSize;
    if (optionalSize < kDirectories + 16 * 8 || table + 40 * count > b.size() ||
        Get(b, l.optional, 2) != 0x20B)
        return fail("not a PE32+ optional header");
    l.fileAlignment = Get(b, l.optional + kFileAlignment, 4);
    l.sectionAlignment = Get(b, l.optional + kFileAlignment - 4, 4);
    l.headersSize = Get(b, l.optional + kHeadersSize, 4);
    if (l.fileAlignment < 512 || (l.fileAlignment & (l.fileAlignment - 1)) != 0 ||
        l.sectionAlignment < l.fileAlignment ||
        (l.sectionAlignment & (l.sectionAlignment - 1)) != 0 || l.headersSize > b.size())
        return fail("an unusual file alignment");
    const std::uint32_t directories = Get(b, l.optional + kDirectoryCount, 4);
    for (unsigned i = 0; i < 16 && i < directories; ++i) {
        l.directory[i][0] = Get(b, l.optional + kDirectories + 8 * i, 4);
        l.directory[i][1] = Get(b, l.optional + kDirectories + 8 * i + 4, 4);
    }
    for (std::size_t i = 0; i < count; ++i) {
        Section s;
        s.header = table + 40 * i;
        for (std::size_t c = 0; c < 8 && b[s.header + c] != 0; ++c)
            s.name += static_cast<char>(b[s.header + c]);
        s.virtualSize = Get(b, s.header + 8, 4);
        s.address = Get(b, s.header + 12, 4);
        s.rawSize = Get(b, s.header + 16, 4);
        s.rawOffset = Get(b, s.header + 20, 4);
        s.flags = Get(b, s.header + 36, 4);
        if (s.rawSize != 0 && (s.rawOffset < l.headersSize || s.rawOffset + s.rawSize > b.size()))
            return fail("a section lies outside the file");
        // Windows loads a program only when each section begins at the first page after the
        // one before it ends (Wine takes gaps too).
        if (!l.sections.empty() &&
            s.address != Align(l.sections.back().address + l.sections.back().virtualSize,
                               l.sectionAlignment))
            return fail("a gap in memory between two sections");
        l.sections.push_back(s);
    }
    return l;
}

const Section* SectionAt(const Layout& l, std::uint32_t rva) {
    for (const Section& s : l.sections) {
        if (rva >= s.address && rva < s.address + std::max(s.virtualSize, s.rawSize))
            return &s;
    }
    return nullptr;
}

std::size_t RecordSize(const std::vector<std::uint8_t>& b, std::size_t at) {
    const std::size_t codes = b[at + 2];
    return 4 + 2 * (codes + (codes & 1));
}

// The function table with each entry's unwind record, all records in `*records`'s section;
// nothing with the reason where a record is not one of the plain kind (version 1, no handler,
// not chained) or the table is not laid out as the linker lays it.
std::optional<std::vector<Entry>> ReadTable(const std::vector<std::uint8_t>& b, const Layout& l,
                                            const Section** table, const Section** records,
                                            std::string* why) {
    const auto fail = [&](const char* text) {
        *why = text;
        return std::nullopt;
    };
    const std::uint32_t rva = l.directory[kExceptionDirectory][0];
    const std::uint32_t size = l.directory[kExceptionDirectory][1];
    *table = SectionAt(l, rva);
    if (size == 0 || *table == nullptr)
        return fail("no function table");
    if ((*table)->name != ".pdata" || rva != (*table)->address || size > (*table)->virtualSize ||
        size % 12 != 0 || size > (*table)->rawSize)
        return fail("the function table is not a .pdata section of its own");
    *records = nullptr;
    std::vector<Entry> entries;
    for (std::size_t at = (*table)->rawOffset; at < (*table)->rawOffset + size; at += 12) {
        Entry e;
        e.begin = Get(b, at, 4);
        e.end = Get(b, at + 4, 4);
        const std::uint32_t unwind = Get(b, at + 8, 4);
        const Section* s = SectionAt(l, unwind);
        if (s == nullptr || (*records != nullptr && s != *records) || s->name != ".xdata")
            return fail("unwind records outside one .xdata section");
        *records = s;
        const std::size_t offset = s->rawOffset + (unwind - s->address);
        if (unwind % 4 != 0 || unwind + 4 > s->address + s->virtualSize ||
            unwind + RecordSize(b, offset) > s->address + s->virtualSize ||
            unwind - s->address + RecordSize(b, offset) > s->rawSize)
            return fail("an unwind record beyond its section");
        if (b[offset] != 1) // version 1, no handler, not chained
            return fail("an unwind record with a handler or a chain, or of another version");
        e.record.assign(b.begin() + static_cast<std::ptrdiff_t>(offset),
                        b.begin() + static_cast<std::ptrdiff_t>(offset + RecordSize(b, offset)));
        if (!entries.empty() && e.begin < entries.back().end)
            return fail("the function table is not sorted");
        entries.push_back(std::move(e));
    }
    return entries;
}

// Whether any base relocation falls inside [from, to).
bool Relocates(const std::vector<std::uint8_t>& b, const Layout& l, std::uint32_t from,
               std::uint32_t to) {
    const std::uint32_t rva = l.directory[kRelocationDirectory][0];
    const std::uint32_t size = l.directory[kRelocationDirectory][1];
    const Section* s = SectionAt(l, rva);
    if (size == 0 || s == nullptr)
        return false;
    const std::size_t start = s->rawOffset + (rva - s->address);
    std::size_t at = start;
    while (at + 8 <= start + size && at + 8 <= b.size()) {
        const std::uint32_t page = Get(b, at, 4);
        const std::uint32_t block = Get(b, at + 4, 4);
        if (block < 8)
            return true; // not readable: taken as touching everything
        for (std::size_t i = at + 8; i + 2 <= at + block && i + 2 <= b.size(); i += 2) {
            const std::uint32_t word = Get(b, i, 2);
            const std::uint32_t target = page + (word & 0xFFF);
            if ((word >> 12) != 0 && target >= from && target < to)
                return true;
        }
        at += block;
    }
    return false;
}

bool IsLeafRecord(const std::vector<std::uint8_t>& r) {
    // No prologue, no unwind code, no frame register.
    return r.size() == 4 && r[1] == 0 && r[2] == 0 && r[3] == 0;
}

} // namespace

std::uint32_t ImageChecksum(const std::vector<std::uint8_t>& image) {
    std::string why;
    const std::optional<Layout> l = ReadLayout(image, &why);
    const std::size_t field = l ? l->optional + kChecksum : image.size();
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < image.size(); i += 2) {
        if (i == field || i == field + 2)
            continue;
        sum += image[i] | (i + 1 < image.size() ? image[i + 1] << 8 : 0);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + image.size());
}

TidyReport TidyUnwindTables(std::vector<std::uint8_t>& image) {
    TidyReport report;
    report.fileBefore = report.fileAfter = image.size();
    const auto leave = [&](std::string why) {
        report.reason = std::move(why);
        return report;
    };
    std::string why;
    const std::optional<Layout> layout = ReadLayout(image, &why);
    if (!layout)
        return leave(why);
    const Layout& l = *layout;
    if (l.directory[kCertificateDirectory][1] != 0)
        return leave("it is signed");
    if (l.directory[kDebugDirectory][1] != 0)
        return leave("it holds debug data");
    std::uint32_t end = l.headersSize;
    for (const Section& s : l.sections)
        end = std::max(end, s.rawSize != 0 ? s.rawOffset + s.rawSize : 0);
    if (end != image.size())
        return leave("data after its last section");
    const Section* table = nullptr;
    const Section* records = nullptr;
    const std::optional<std::vector<Entry>> entries = ReadTable(image, l, &table, &records, &why);
    if (!entries)
        return leave(why);
    if (Relocates(image, l, table->address, table->address + table->virtualSize) ||
        Relocates(image, l, records->address, records->address + records->virtualSize))
        return leave("a relocation inside the function table or its records");

    // The new records, each once, in the order the table first names them; the new table
    // without the entries of leaf functions.
    std::vector<std::uint8_t> newRecords, newTable;
    std::map<std::vector<std::uint8_t>, std::uint32_t> placed;
    for (const Entry& e : *entries) {
        if (IsLeafRecord(e.record))
            continue;
        auto [at, added] = placed.emplace(
            e.record, records->address + static_cast<std::uint32_t>(newRecords.size()));
        if (added)
            newRecords.insert(newRecords.end(), e.record.begin(), e.record.end());
        const std::size_t n = newTable.size();
        newTable.resize(n + 12);
        Put(newTable, n, 4, e.begin);
        Put(newTable, n + 4, 4, e.end);
        Put(newTable, n + 8, 4, at->second);
    }
    report.entriesBefore = entries->size();
    report.entriesAfter = newTable.size() / 12;
    report.recordBytesBefore = records->virtualSize;
    report.recordBytesAfter = newRecords.size();

    // The file again: the headers, then each section's raw data in the order of the file, the
    // two tables' own shortened.
    std::vector<const Section*> order;
    for (const Section& s : l.sections) {
        if (s.rawSize != 0)
            order.push_back(&s);
    }
    std::sort(order.begin(), order.end(),
              [](const Section* a, const Section* b) { return a->rawOffset < b->rawOffset; });
    std::vector<std::uint8_t> out(image.begin(), image.begin() + l.headersSize);
    std::int64_t initializedDelta = 0;
    for (const Section* s : order) {
        const std::vector<std::uint8_t>* content = s == table     ? &newTable
                                                   : s == records ? &newRecords
                                                                  : nullptr;
        const std::uint32_t offset = Align(static_cast<std::uint32_t>(out.size()), l.fileAlignment);
        out.resize(offset, 0);
        std::uint32_t rawSize = s->rawSize;
        if (content != nullptr) {
            rawSize = Align(static_cast<std::uint32_t>(content->size()), l.fileAlignment);
            out.insert(out.end(), content->begin(), content->end());
            out.resize(offset + rawSize, 0);
            // In memory it keeps its pages, the rest zeros, so that the next section still
            // begins where it ends.
            const std::uint32_t pages = Align(s->virtualSize, l.sectionAlignment);
            Put(out, s->header + 8, 4,
                std::max(static_cast<std::uint32_t>(content->size()),
                         pages - l.sectionAlignment + 1));
            if (s->flags & kInitializedData)
                initializedDelta += static_cast<std::int64_t>(rawSize) - s->rawSize;
        } else {
            out.insert(out.end(), image.begin() + s->rawOffset,
                       image.begin() + s->rawOffset + s->rawSize);
        }
        Put(out, s->header + 16, 4, rawSize);
        Put(out, s->header + 20, 4, offset);
    }
    Put(out, l.optional + kDirectories + 8 * kExceptionDirectory + 4, 4,
        static_cast<std::uint32_t>(newTable.size()));
    Put(out, l.optional + kInitializedDataSize, 4,
        static_cast<std::uint32_t>(Get(out, l.optional + kInitializedDataSize, 4) +
                                   initializedDelta));
    Put(out, l.optional + kChecksum, 4, 0);
    Put(out, l.optional + kChecksum, 4, ImageChecksum(out));

    // Read back, every function must unwind as before: its own record, byte for byte, or no
    // entry where it had the leaf record.
    const std::optional<Layout> check = ReadLayout(out, &why);
    const Section* checkTable = nullptr;
    const Section* checkRecords = nullptr;
    const std::optional<std::vector<Entry>> after =
        check ? ReadTable(out, *check, &checkTable, &checkRecords, &why) : std::nullopt;
    if (!after)
        return leave("the rewritten table does not read back: " + why);
    std::size_t next = 0;
    for (const Entry& e : *entries) {
        if (IsLeafRecord(e.record))
            continue;
        const Entry& a = (*after)[next++];
        if (a.begin != e.begin || a.end != e.end || a.record != e.record)
            return leave("the rewritten table unwinds differently");
    }
    if (next != after->size())
        return leave("the rewritten table has other entries");
    image = std::move(out);
    report.changed = true;
    report.fileAfter = image.size();
    return report;
}

} // namespace qm::pe
