// unwindtidy EXE — writes the function table of the x64 program file EXE as small as its meaning
// allows (UnwindTables.h). The Windows build runs it on qmoor.exe after linking. A file it
// cannot rewrite safely is left as it is, with the reason.
#include "UnwindTables.h"

#include <cstdio>
#include <fstream>
#include <iterator>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: unwindtidy EXE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "unwindtidy: %s cannot be read\n", argv[1]);
        return 1;
    }
    in.close();
    const qm::pe::TidyReport r = qm::pe::TidyUnwindTables(image);
    if (!r.changed) {
        std::printf("unwindtidy: %s left as linked: %s\n", argv[1], r.reason.c_str());
        return 0;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    if (!out.good()) {
        std::fprintf(stderr, "unwindtidy: %s cannot be written\n", argv[1]);
        return 1;
    }
    std::printf("unwindtidy: %s: %zu function entries of %zu, %zu bytes of unwind records of "
                "%zu, %zu bytes of %zu in all\n",
                argv[1], r.entriesAfter, r.entriesBefore, r.recordBytesAfter, r.recordBytesBefore,
                r.fileAfter, r.fileBefore);
    return 0;
}
