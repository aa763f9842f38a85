#include "entries/NameUuid.h"

namespace qm {

Guid NameUuid(const Sha1Digest& digest) {
    // The first three fields little-endian in memory, as on every system the program runs on.
    Guid uuid;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&uuid);
    for (int i = 0; i < 16; ++i) {
        bytes[i] = digest[i ^ (i < 4 ? 3 : i < 8 ? 1 : 0)];
    }
    bytes[7] = static_cast<std::uint8_t>((bytes[7] & 0x0F) | 0x50);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return uuid;
}

} // namespace qm
