// The rewrite of a program file's function table: leaf functions lose their entries, alike
// unwind records are shared, the later sections move up with their bytes as they were, and a
// file with anything the rewrite does not understand is left alone.
#include "tools/UnwindTables.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Get(const Bytes& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

void Put(Bytes& b, std::size_t at, int n, std::uint32_t v) {
    for (int i = 0; i < n; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::size_t kPe = 0x80, kOptional = kPe + 24, kSections = kOptional + 240;

struct Function {
    std::uint32_t begin, end;
    Bytes record;
};

const Bytes kLeaf = {1, 0, 0, 0};
const Bytes kPushRbx = {1, 1, 1, 0, 0x01, 0x30, 0, 0};     // push rbx
const Bytes kFrame = {1, 5, 2, 0, 0x05, 0x42, 0x01, 0x30}; // push rbx; sub rsp, 40
const Bytes kBigFrame = {1, 8, 3, 0, 0x08, 0x01, 0x2C, 0x01, 0x05, 0x30, 0, 0}; // sub rsp, 300

// A program file laid out as GNU ld lays out ours: .text, .pdata, .xdata, .data (which holds
// an address, and so a relocation), .reloc; the functions in the order of their code, each with
// a record of its own. The file's checksum is right.
Bytes Image(const std::vector<Function>& functions) {
    // Each section at the first page after the one before it, as the loader wants them.
    const auto pages = [](std::size_t bytes) {
        return static_cast<std::uint32_t>((bytes + 0xFFF) / 0x1000 * 0x1000);
    };
    const std::uint32_t tableAt = 0x1000 + pages(512);
    const std::uint32_t recordsAt = tableAt + pages(functions.size() * 12);
    Bytes records, table;
    for (const Function& f : functions) {
        const std::size_t n = table.size();
        table.resize(n + 12);
        Put(table, n, 4, f.begin);
        Put(table, n + 4, 4, f.end);
        Put(table, n + 8, 4, recordsAt + static_cast<std::uint32_t>(records.size()));
        records.insert(records.end(), f.record.begin(), f.record.end());
    }
    const std::uint32_t dataAt = recordsAt + pages(records.size());
    const std::uint32_t relocationsAt = dataAt + 0x1000;
    const Bytes text(512, 0xCC);
    Bytes data(512);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    Bytes relocations = {0, 0, 0, 0, 12, 0, 0, 0, 0x10, 0xA0, 0, 0}; // 8 bytes at .data + 0x10
    Put(relocations, 0, 4, dataAt);
    struct Part {
        const char* name;
        std::uint32_t address;
        Bytes bytes;
    } parts[] = {{".text", 0x1000, text},
                 {".pdata", tableAt, table},
                 {".xdata", recordsAt, records},
                 {".data", dataAt, data},
                 {".reloc", relocationsAt, relocations}};
    Bytes b(0x400);
    b[0] = 'M';
    b[1] = 'Z';
    Put(b, 0x3C, 4, kPe);
    Put(b, kPe, 4, 0x4550);
    Put(b, kPe + 4, 2, 0x8664);
    Put(b, kPe + 6, 2, 5);
    Put(b, kPe + 20, 2, 240);
    Put(b, kOptional, 2, 0x20B);
    Put(b, kOptional + 32, 4, 0x1000);                 // section alignment
    Put(b, kOptional + 36, 4, 512);                    // file alignment
    Put(b, kOptional + 56, 4, relocationsAt + 0x1000); // image size
    Put(b, kOptional + 60, 4, 0x400);                  // headers
    Put(b, kOptional + 108, 4, 16);
    Put(b, kOptional + 112 + 3 * 8, 4, tableAt);
    Put(b, kOptional + 112 + 3 * 8 + 4, 4, static_cast<std::uint32_t>(table.size()));
    Put(b, kOptional + 112 + 5 * 8, 4, relocationsAt);
    Put(b, kOptional + 112 + 5 * 8 + 4, 4, static_cast<std::uint32_t>(relocations.size()));
    std::uint32_t initialized = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        const std::size_t h = kSections + 40 * i;
        const Part& p = parts[i];
        for (std::size_t c = 0; p.name[c] != 0; ++c)
            b[h + c] = static_cast<std::uint8_t>(p.name[c]);
        const std::uint32_t raw = (static_cast<std::uint32_t>(p.bytes.size()) + 511) / 512 * 512;
        Put(b, h + 8, 4, static_cast<std::uint32_t>(p.bytes.size()));
        Put(b, h + 12, 4, p.address);
        Put(b, h + 16, 4, raw);
        Put(b, h + 20, 4, static_cast<std::uint32_t>(b.size()));
        Put(b, h + 36, 4, i == 0 ? 0x60000020 : 0x40000040);
        if (i != 0)
            initialized += raw;
        b.insert(b.end(), p.bytes.begin(), p.bytes.end());
        b.resize(b.size() + raw - p.bytes.size());
    }
    Put(b, kOptional + 8, 4, initialized);
    Put(b, kOptional + 64, 4, qm::pe::ImageChecksum(b));
    return b;
}

struct Section {
    std::uint32_t virtualSize, address, rawSize, rawOffset;
};

Section SectionOf(const Bytes& b, std::size_t i) {
    const std::size_t h = kSections + 40 * i;
    return {Get(b, h + 8, 4), Get(b, h + 12, 4), Get(b, h + 16, 4), Get(b, h + 20, 4)};
}

Bytes RawOf(const Bytes& b, std::size_t i) {
    const Section s = SectionOf(b, i);
    return Bytes(b.begin() + s.rawOffset, b.begin() + s.rawOffset + s.rawSize);
}

// Windows loads a program only when its sections follow one another in memory without a gap:
// each begins at the first page after the one before it ends.
void ExpectSectionsAdjoin(const Bytes& b, const char* what) {
    for (std::size_t i = 1; i < 5; ++i) {
        const Section prev = SectionOf(b, i - 1);
        EXPECT_EQ(SectionOf(b, i).address,
                  (prev.address + prev.virtualSize + 0xFFF) / 0x1000 * 0x1000)
            << what << ", section " << i;
    }
}

// Each function's unwind record as the file's table gives it, by the function's start; none for
// a function the table has no entry for.
std::map<std::uint32_t, Bytes> Records(const Bytes& b) {
    std::map<std::uint32_t, Bytes> out;
    const Section table = SectionOf(b, 1), records = SectionOf(b, 2);
    const std::uint32_t size = Get(b, kOptional + 112 + 3 * 8 + 4, 4);
    for (std::uint32_t at = 0; at < size; at += 12) {
        const std::uint32_t unwind = Get(b, table.rawOffset + at + 8, 4);
        const std::size_t offset = records.rawOffset + unwind - records.address;
        const std::size_t codes = b[offset + 2];
        out[Get(b, table.rawOffset + at, 4)] =
            Bytes(b.begin() + static_cast<std::ptrdiff_t>(offset),
                  b.begin() + static_cast<std::ptrdiff_t>(offset + 4 + 2 * (codes + (codes & 1))));
    }
    return out;
}

TEST(UnwindTables, LeafEntriesGoAlikeRecordsAreSharedAndTheRestStaysWhereItWas) {
    // 60 functions: every third a leaf, the others with one of three prologues.
    std::vector<Function> functions;
    const Bytes* prologues[] = {&kPushRbx, &kFrame, &kBigFrame};
    for (std::uint32_t i = 0; i < 60; ++i)
        functions.push_back(
            {0x1000 + 8 * i, 0x1000 + 8 * i + 6, i % 3 == 0 ? kLeaf : *prologues[(i / 3) % 3]});
    const Bytes before = Image(functions);
    Bytes after = before;
    const qm::pe::TidyReport r = qm::pe::TidyUnwindTables(after);
    ASSERT_TRUE(r.changed) << r.reason;
    EXPECT_EQ(r.entriesBefore, 60u);
    EXPECT_EQ(r.entriesAfter, 40u);
    EXPECT_EQ(r.recordBytesAfter, kPushRbx.size() + kFrame.size() + kBigFrame.size());

    // Every function unwinds as before: by its own record, or as a leaf by no entry at all.
    const std::map<std::uint32_t, Bytes> records = Records(after);
    EXPECT_EQ(records.size(), 40u);
    for (const Function& f : functions) {
        const auto found = records.find(f.begin);
        if (f.record == kLeaf) {
            EXPECT_EQ(found, records.end()) << f.begin;
        } else {
            ASSERT_NE(found, records.end()) << f.begin;
            EXPECT_EQ(found->second, f.record) << f.begin;
        }
    }

    // The table's sections shrank to a block each (60 entries took two); the later sections
    // moved up in the file, their bytes and every address in memory as they were.
    EXPECT_EQ(after.size(), before.size() - 512);
    EXPECT_EQ(SectionOf(after, 1).rawSize, 512u);
    EXPECT_EQ(SectionOf(after, 1).virtualSize, 40u * 12);
    EXPECT_EQ(Get(after, kOptional + 112 + 3 * 8 + 4, 4), 40u * 12);
    for (std::size_t i : {0u, 3u, 4u}) {
        EXPECT_EQ(RawOf(after, i), RawOf(before, i)) << i;
        EXPECT_EQ(SectionOf(after, i).address, SectionOf(before, i).address) << i;
    }
    EXPECT_EQ(SectionOf(after, 3).rawOffset, SectionOf(before, 3).rawOffset - 512);
    EXPECT_EQ(Get(after, kOptional + 8, 4), Get(before, kOptional + 8, 4) - 512);
    EXPECT_EQ(Get(after, kOptional + 64, 4), qm::pe::ImageChecksum(after));

    ExpectSectionsAdjoin(before, "before");
    ExpectSectionsAdjoin(after, "after");
    // Once written so, the file gains nothing more from another run.
    Bytes again = after;
    qm::pe::TidyUnwindTables(again);
    EXPECT_EQ(again, after);
}

TEST(UnwindTables, TablesThatShrinkByPagesStillTakeTheirPagesInMemory) {
    // 700 functions of one prologue: 8,400 bytes of table over three pages, 5,600 bytes of
    // records over two that become 8 bytes. The file shrinks; each section keeps the pages it
    // had, so that the next one still begins where it ends.
    std::vector<Function> functions;
    for (std::uint32_t i = 0; i < 700; ++i)
        functions.push_back({0x1000 + 4 * i, 0x1000 + 4 * i + 3, i % 2 ? kFrame : kLeaf});
    for (std::uint32_t i = 0; i < 700; ++i)
        functions[i].record = i % 2 ? kFrame : kPushRbx; // no leaves: the table keeps its size
    const Bytes before = Image(functions);
    Bytes after = before;
    const qm::pe::TidyReport r = qm::pe::TidyUnwindTables(after);
    ASSERT_TRUE(r.changed) << r.reason;
    EXPECT_EQ(r.recordBytesAfter, kFrame.size() + kPushRbx.size());
    EXPECT_LT(after.size(), before.size());
    ExpectSectionsAdjoin(before, "before");
    ExpectSectionsAdjoin(after, "after");
    EXPECT_EQ(Get(after, kOptional + 56, 4), Get(before, kOptional + 56, 4)); // image size
    for (std::size_t i : {0u, 3u, 4u})
        EXPECT_EQ(RawOf(after, i), RawOf(before, i)) << i;
    const std::map<std::uint32_t, Bytes> records = Records(after);
    ASSERT_EQ(records.size(), 700u);
    EXPECT_EQ(records.at(0x1000), kPushRbx);
    EXPECT_EQ(records.at(0x1004), kFrame);
}

TEST(UnwindTables, AFileWithWhatTheRewriteDoesNotKnowIsLeftAsItIs) {
    const std::vector<Function> functions = {
        {0x1000, 0x1010, kLeaf}, {0x1010, 0x1020, kFrame}, {0x1020, 0x1030, kFrame}};
    const struct {
        const char* what;
        std::function<void(Bytes&)> change;
    } cases[] = {
        {"a record with an exception handler",
         [](Bytes& b) { b[SectionOf(b, 2).rawOffset + 4] = 1 | 1 << 3; }},
        {"a chained record", [](Bytes& b) { b[SectionOf(b, 2).rawOffset + 4] = 1 | 4 << 3; }},
        {"a record of another version", [](Bytes& b) { b[SectionOf(b, 2).rawOffset + 4] = 2; }},
        {"a relocation inside the function table",
         [](Bytes& b) { Put(b, SectionOf(b, 4).rawOffset, 4, 0x2000); }},
        {"a signature", [](Bytes& b) { Put(b, kOptional + 112 + 4 * 8 + 4, 4, 8); }},
        {"debug data", [](Bytes& b) { Put(b, kOptional + 112 + 6 * 8 + 4, 4, 28); }},
        {"data after the last section", [](Bytes& b) { b.push_back(0); }},
        {"a table out of order", [](Bytes& b) { Put(b, SectionOf(b, 1).rawOffset + 12, 4, 0); }},
        {"a record beyond its section",
         [](Bytes& b) {
             Put(b, SectionOf(b, 1).rawOffset + 8, 4, SectionOf(b, 2).address + 0x400);
         }},
        {"a 32-bit program", [](Bytes& b) { Put(b, kPe + 4, 2, 0x14C); }},
        {"a gap in memory after a section",
         [](Bytes& b) { Put(b, kSections + 40 * 4 + 12, 4, SectionOf(b, 4).address + 0x1000); }},
        {"no program file at all", [](Bytes& b) { b.assign(100, 0); }},
    };
    Bytes plain = Image(functions);
    ASSERT_TRUE(qm::pe::TidyUnwindTables(plain).changed);
    for (const auto& c : cases) {
        Bytes image = Image(functions);
        c.change(image);
        const Bytes before = image;
        const qm::pe::TidyReport r = qm::pe::TidyUnwindTables(image);
        EXPECT_FALSE(r.changed) << c.what;
        EXPECT_FALSE(r.reason.empty()) << c.what;
        EXPECT_EQ(image, before) << c.what;
    }
}

} // namespace
