// SHA-1 for the name-based UUIDs; the digest is an identity, not a protection.
#include "entries/NameUuid.h"

#include <cstring>

namespace qm {

namespace {

std::uint32_t Rotl(std::uint32_t x, int n) {
    return x << n | x >> (32 - n);
}

} // namespace

Sha1Digest Sha1(const std::string& message) {
    // The message, a one bit, zeros up to 8 bytes short of a whole block, the length in bits:
    // each block's bytes are taken from the message or made up as they are reached, so the
    // padded message is never built.
    const std::size_t size = message.size();
    const std::size_t blocks = (size + 8) / 64 + 1;
    const std::uint64_t bits = static_cast<std::uint64_t>(size) * 8;
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    for (std::size_t block = 0; block < blocks; ++block) {
        std::uint32_t w[16];
        for (std::size_t i = 0; i < 64; ++i) {
            const std::size_t at = block * 64 + i;
            std::uint32_t byte = at < size ? static_cast<std::uint8_t>(message[at]) : 0;
            if (at == size)
                byte = 0x80;
            if (block + 1 == blocks && i >= 56)
                byte = static_cast<std::uint8_t>(bits >> (8 * (63 - i)));
            w[i / 4] = w[i / 4] << 8 | byte;
        }
        std::uint32_t v[5];
        std::memcpy(v, h, sizeof v);
        for (int i = 0; i < 80; ++i) {
            std::uint32_t& wi = w[i & 15];
            if (i >= 16)
                wi = Rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ wi, 1);
            const std::uint32_t b = v[1], c = v[2], d = v[3];
            std::uint32_t f = b ^ c ^ d, k = 0xCA62C1D6;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            }
            const std::uint32_t t = Rotl(v[0], 5) + f + v[4] + k + wi;
            std::memmove(v + 1, v, 4 * sizeof v[0]);
            v[2] = Rotl(b, 30);
            v[0] = t;
        }
        for (int i = 0; i < 5; ++i) {
            h[i] += v[i];
        }
    }
    Sha1Digest digest;
    for (int i = 0; i < 20; ++i) {
        digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    }
    return digest;
}

} // namespace qm
