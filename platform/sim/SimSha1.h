// SHA-1 (FIPS 180-4), the simulated platform's Platform::Sha1.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qm::sim {

std::array<std::uint8_t, 20> Sha1(const std::string& message);

} // namespace qm::sim
