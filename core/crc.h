// CRC-32 (reflected polynomial EDB88320, register preset to all ones, no final inversion).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavsol {

// The register after the bytes data[0..length-1].
uint32_t CrcUpdate(uint32_t crc, const uint8_t* data, size_t length);

}  // namespace kavsol
