// Name-based UUIDs (version 5): the same name in the same namespace always gives the same
// UUID, and another name another one.
#pragma once

#include "platform/Platform.h"

#include <array>
#include <cstdint>
#include <string>

namespace qm {

using Sha1Digest = std::array<std::uint8_t, 20>;

// SHA-1 (FIPS 180-4) of the bytes of `message`.
Sha1Digest Sha1(const std::string& message);

// The UUID of version 5 of a name from the SHA-1 digest of its namespace's 16 bytes (in the
// order a UUID is written in) followed by the name: the digest's first 16 bytes with
// the version (5) in the top half-byte of the seventh byte and the variant of RFC 4122 (binary
// 10) in the top bits of the ninth (RFC 9562). As a Guid, the first three fields read
// big-endian.
Guid NameUuid(const Sha1Digest& digest);

} // namespace qm
