// SHA-1 for the name-based UUIDs; the digest is an identity, not a protection.
#include "entries/NameUuid.h"

#include <cstring>

namespace qm {

namespace {

std::uint32_t Rotl(std::uint32_t x, int n) {
    return x << n | x >> (32 - n);
}

std::uint32_t BigEndian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

} // namespace

Sha1Digest Sha1(const std::string& message) {
    // The message, a one bit, zeros up to 8 bytes short of a whole block, the length in bits.
    std::string m = message;
    m += '\x80';
    m.append((119 - message.size()) % 64, '\0');
    const std::uint64_t bits = static_cast<std::uint64_t>(message.size()) * 8;
    for (int shift = 56; shift >= 0; shift -= 8) {
        m += static_cast<char>(bits >> shift);
    }
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(m.data());
    for (std::size_t block = 0; block < m.size(); block += 64) {
        std::uint32_t w[80];
        std::uint32_t v[5];
        std::memcpy(v, h, sizeof v);
        for (int i = 0; i < 80; ++i) {
            w[i] = i < 16 ? BigEndian(bytes + block + 4 * i)
                          : Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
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
            const std::uint32_t t = Rotl(v[0], 5) + f + v[4] + k + w[i];
            v[4] = d;
            v[3] = c;
            v[2] = Rotl(b, 30);
            v[1] = v[0];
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
