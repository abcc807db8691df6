// The clip payload cipher: a DES variant (each round's f output and input
// byte-reversed) in CBC mode with a zero vector, and the count-byte padding
// that gives a payload its true length.
#pragma once

#include <cstdint>
#include <vector>

#include "clip/clip_key.h"

namespace charveil {

// The 16 round subkeys, 48 bits each in the low bits.
struct KeySchedule {
  std::uint64_t subkeys[16];
};

KeySchedule MakeKeySchedule(const ClipKey& key);

// The block function in place on 8 bytes. `reverseBytes` false gives plain
// DES, which the tests use to check the tables against published vectors.
void EncipherBlock(std::uint8_t block[8], const KeySchedule& schedule, bool reverseBytes = true);
void DecipherBlock(std::uint8_t block[8], const KeySchedule& schedule, bool reverseBytes = true);

// Deciphers cipherLength bytes (whole blocks only) into plainOut. Returns the
// plaintext length, 0 for an invalid payload, or, when plainCapacity is too
// small, the size needed (then nothing is written).
std::int32_t DecipherPayload(const std::uint8_t* cipherText, std::int32_t cipherLength, std::uint8_t* plainOut,
                             std::int32_t plainCapacity, const ClipKey& key);

// Pads, chains and enciphers a plaintext into a payload of
// length - length % 8 + 8 bytes; `filler` fills the unused padding bytes.
std::vector<std::uint8_t> EncipherPayload(const std::uint8_t* plain, std::size_t length, const ClipKey& key,
                                          std::uint8_t filler = 0);

}  // namespace charveil
