/*
 * Enciphers and deciphers byte payloads with the DES round structure in CBC mode, optionally
 * reversing the bytes around each round's function. A key is expanded into sixteen subkeys once
 * per payload call, and the buffer is then walked in 8-byte blocks, each chained to the cipher
 * block before it. Both directions run the same network and differ only in the order in which they
 * take the subkeys. The S-boxes and the round permutation are merged into lookup tables at compile
 * time, and static assertions stop the build when certain tables are inconsistent. No state
 * survives a call, so each payload starts its own chain.
 */
#include "clip/cipher.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace charveil {
namespace {

// Bits are numbered as in the DES standard throughout: bit 1 is the most
// significant bit of a value of the stated width.

constexpr std::array<std::uint8_t, 64> kInitialPermutation = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,  //
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,  //
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,  //
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// Undoes kInitialPermutation: that table sends input bit 58 to place 1, and entry 58 here is 1,
// which sends it back.
constexpr std::array<std::uint8_t, 64> kFinalPermutation = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,  //
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,  //
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,  //
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

// Widens 32 bits to 48: each group of six is one nibble plus the neighbouring bit on either side,
// wrapping around at the ends (32, 1, 2, 3, 4, 5). Since bits repeat, the permutation check below
// cannot be applied to it.
constexpr std::array<std::uint8_t, 48> kExpansion = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,  //
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,  //
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

// Applied to the joined output of the eight S-boxes, but only while kSpTables is built; no round
// uses it directly.
constexpr std::array<std::uint8_t, 32> kRoundPermutation = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,  //
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// Picks 56 of the 64 key bits, the first 28 for half C and the rest for half D. Positions 8, 16,
// ... 64 are absent, so the lowest bit of each key byte has no effect on the schedule.
constexpr std::array<std::uint8_t, 56> kPermutedChoice1 = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,  //
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,  //
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,  //
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Picks 48 of the 56 bits of C and D joined. The first 24 entries are at most 28 and so come from
// C, the other 24 from D.
constexpr std::array<std::uint8_t, 48> kPermutedChoice2 = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  //
    26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,  //
    51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Left rotations applied before each subkey is taken. They add up, so changing one entry changes
// that subkey and the ones after it; the total is 28, which brings both halves back to their
// starting value.
constexpr std::array<std::uint8_t, 16> kRotations = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// S1..S8, each as four rows of 16 entries.
constexpr std::uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  //
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,  //
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,  //
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,  //
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,   //
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,  //
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  //
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,  //
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,  //
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,  //
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,   //
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,   //
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,   //
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,   //
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,  //
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,  //
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,   //
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,   //
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,  //
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,  //
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,  //
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  //
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  //
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,  //
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// Output bit k (1-based, from the top) is input bit table[k-1] of an
// inputWidth-bit value.
template <std::size_t N>
constexpr std::uint64_t Permute(std::uint64_t input, int inputWidth, const std::array<std::uint8_t, N>& table) {
  std::uint64_t output = 0;
  for (std::uint8_t position : table) {
    // Positions count from the top of the stated width, so position 1 of a 32-bit input is fetched
    // with a shift of 31. A wrong inputWidth would pick other bits without any error.
    output = (output << 1) | ((input >> (inputWidth - position)) & 1u);
  }
  return output;
}

template <std::size_t N>
constexpr bool IsPermutationOf1ToN(const std::array<std::uint8_t, N>& table) {
  // One slot more than N lets positions from 1 to N index the array directly.
  std::array<bool, N + 1> seen{};
  for (std::uint8_t position : table) {
    // The range tests must come before the lookup, or a bad entry would index past the array. N
    // entries that are in range and all different must cover 1..N, so no second pass is needed.
    if (position < 1 || position > N || seen[position]) return false;
    seen[position] = true;
  }
  return true;
}

constexpr bool AreInverse(const std::array<std::uint8_t, 64>& a, const std::array<std::uint8_t, 64>& b) {
  for (std::size_t k = 0; k < 64; ++k) {
    // Follows place k + 1 through a and back through b. For k = 0, a[0] is 58 and b[57] is 1, as
    // required. The index b[a[k] - 1] relies on a having entries in 1..64, which the assertion
    // just before this one's use establishes for the initial permutation.
    if (b[a[k] - 1] != k + 1) return false;
  }
  return true;
}

constexpr bool EveryRowIsPermutationOf0To15() {
  for (const auto& box : kSBoxes) {
    for (int row = 0; row < 4; ++row) {
      std::uint16_t seen = 0;
      // Each value sets its own bit, so a repeated value leaves another bit clear and the row
      // fails to reach 0xFFFF.
      for (int column = 0; column < 16; ++column) seen |= static_cast<std::uint16_t>(1u << box[row * 16 + column]);
      if (seen != 0xFFFF) return false;
    }
  }
  return true;
}

// Guards against a mistyped entry; the known-answer tests check the rest.
static_assert(IsPermutationOf1ToN(kInitialPermutation));
static_assert(AreInverse(kInitialPermutation, kFinalPermutation));
static_assert(IsPermutationOf1ToN(kRoundPermutation));
static_assert(EveryRowIsPermutationOf0To15());

// S-box i combined with P: for a 6-bit input, the 32-bit contribution of that
// box to f's output, so a round costs eight lookups instead of a permutation.
using SpTables = std::array<std::array<std::uint32_t, 64>, 8>;

constexpr SpTables BuildSpTables() {
  SpTables tables{};
  for (int box = 0; box < 8; ++box) {
    for (int six = 0; six < 64; ++six) {
      // The outer two bits of the input choose the row and the middle four the column. For 44,
      // binary 101100, the row is 2 and the column 6, which in the first box holds 2.
      const int row = ((six >> 4) & 2) | (six & 1);
      const int column = (six >> 1) & 0xF;
      const std::uint64_t nibble = kSBoxes[box][row * 16 + column];
      // The first box feeds the top four bits (shift 28) and the last the bottom four (shift 0).
      // Permuting a single nibble in place gives bits that no other box's contribution occupies.
      tables[box][six] = static_cast<std::uint32_t>(Permute(nibble << (28 - 4 * box), 32, kRoundPermutation));
    }
  }
  return tables;
}

constexpr SpTables kSpTables = BuildSpTables();

// The DES cipher function f of a 32-bit half and a 48-bit subkey.
std::uint32_t CipherFunction(std::uint32_t half, std::uint64_t subkey) {
  const std::uint64_t mixed = Permute(half, 32, kExpansion) ^ subkey;
  std::uint32_t output = 0;
  for (int box = 0; box < 8; ++box) {
    // The first box takes the top six of the 48 bits (shift 42), the last the bottom six (shift
    // 0). The entries occupy separate bits, so OR joins them without loss.
    output |= kSpTables[box][(mixed >> (42 - 6 * box)) & 0x3F];
  }
  return output;
}

std::uint32_t ByteReverse(std::uint32_t half) {
  // 0x11223344 becomes 0x44332211; applying it twice gives the input back.
  return (half >> 24) | ((half >> 8) & 0xFF00u) | ((half << 8) & 0xFF0000u) | (half << 24);
}

std::uint64_t LoadBigEndian(const std::uint8_t bytes[8]) {
  std::uint64_t value = 0;
  // The first byte ends up most significant whatever the byte order of the machine, so bit 1 of
  // the tables is the top bit of bytes[0].
  for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
  return value;
}

void StoreBigEndian(std::uint64_t value, std::uint8_t bytes[8]) {
  // Runs from the last byte to the first because each step takes the lowest byte that is left.
  for (int i = 7; i >= 0; --i) {
    bytes[i] = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
}

// The sixteen-round network; `step` +1 runs the subkeys K1..K16, -1 K16..K1.
void RunNetwork(std::uint8_t block[8], const KeySchedule& schedule, int first, int step, bool reverseBytes) {
  // The block is read whole here and written only at the end, which lets the network work in
  // place.
  const std::uint64_t permuted = Permute(LoadBigEndian(block), 64, kInitialPermutation);
  std::uint32_t left = static_cast<std::uint32_t>(permuted >> 32);
  std::uint32_t right = static_cast<std::uint32_t>(permuted);
  // first and step belong together: 0 with +1 or 15 with -1. Any other pair would take k outside
  // the sixteen subkeys.
  for (int round = 0, k = first; round < 16; ++round, k += step) {
    // The reversal surrounds only the function's input and output; the halves themselves keep
    // their order. The result is merely XORed into the other half, so the network can be inverted
    // with the reversal as well as without it.
    const std::uint32_t f = reverseBytes ? ByteReverse(CipherFunction(ByteReverse(right), schedule.subkeys[k]))
                                         : CipherFunction(right, schedule.subkeys[k]);
    const std::uint32_t next = left ^ f;
    left = right;
    right = next;
  }
  // The halves are joined in swapped order, cancelling the exchange of the last round. That is
  // what lets the same loop with reversed subkeys undo the network.
  const std::uint64_t preOutput = (static_cast<std::uint64_t>(right) << 32) | left;
  StoreBigEndian(Permute(preOutput, 64, kFinalPermutation), block);
}

void XorBlock(std::uint8_t target[8], const std::uint8_t other[8]) {
  for (int i = 0; i < 8; ++i) target[i] ^= other[i];
}

constexpr std::uint32_t kLow28 = (1u << 28) - 1;

std::uint32_t Rotate28(std::uint32_t half, int count) {
  // Expects no bits above the low 28 in half, since the right shift would bring them into the
  // result. The mask drops what the left shift pushes past bit 27: 0x8000000 rotated by 1 becomes
  // 1.
  return ((half << count) | (half >> (28 - count))) & kLow28;
}

}  // namespace

KeySchedule MakeKeySchedule(const ClipKey& key) {
  const std::uint64_t chosen = Permute(LoadBigEndian(key.bytes.data()), 64, kPermutedChoice1);
  std::uint32_t c = static_cast<std::uint32_t>(chosen >> 28) & kLow28;
  std::uint32_t d = static_cast<std::uint32_t>(chosen) & kLow28;
  KeySchedule schedule{};
  for (int i = 0; i < 16; ++i) {
    // c and d carry over from round to round, so each subkey depends on the sum of the rotations
    // so far.
    c = Rotate28(c, kRotations[i]);
    d = Rotate28(d, kRotations[i]);
    schedule.subkeys[i] = Permute((static_cast<std::uint64_t>(c) << 28) | d, 56, kPermutedChoice2);
  }
  return schedule;
}

void EncipherBlock(std::uint8_t block[8], const KeySchedule& schedule, bool reverseBytes) {
  RunNetwork(block, schedule, 0, 1, reverseBytes);
}

// Undoes EncipherBlock only with the same schedule and the same reverseBytes value.
void DecipherBlock(std::uint8_t block[8], const KeySchedule& schedule, bool reverseBytes) {
  RunNetwork(block, schedule, 15, -1, reverseBytes);
}

std::int32_t DecipherPayload(const std::uint8_t* cipherText, std::int32_t cipherLength, std::uint8_t* plainOut,
                             std::int32_t plainCapacity, const ClipKey& key) {
  if (cipherText == nullptr || cipherLength < 8) return 0;
  // Trailing bytes that do not fill a block are ignored: 29 bytes are handled as 24.
  const std::int32_t n = cipherLength - cipherLength % 8;
  // The size asked for is the padded one, because the true length is known only after the last
  // block has been deciphered. A null plainOut therefore serves as a size query.
  if (plainOut == nullptr || plainCapacity < n) return n;

  const KeySchedule schedule = MakeKeySchedule(key);
  std::uint8_t previous[8] = {};
  for (std::int32_t offset = 0; offset < n; offset += 8) {
    // The cipher block is copied first so that plainOut may be cipherText itself.
    std::uint8_t current[8];
    std::memcpy(current, cipherText + offset, 8);
    std::uint8_t block[8];
    std::memcpy(block, current, 8);
    DecipherBlock(block, schedule);
    // Chaining is undone after the block function, with the preceding cipher block, or zeros for
    // the first one.
    XorBlock(block, previous);
    std::memcpy(plainOut + offset, block, 8);
    std::memcpy(previous, current, 8);
  }
  // The last plaintext byte says how many bytes of the final block are real: with n = 24 and a
  // count of 5 the length is 21. The check comes after the loop, so plainOut has already been
  // written when a count above 8 makes the result 0.
  const std::uint8_t count = plainOut[n - 1];
  if (count > 8) return 0;
  return n - 8 + count;
}

std::vector<std::uint8_t> EncipherPayload(const std::uint8_t* plain, std::size_t length, const ClipKey& key,
                                          std::uint8_t filler) {
  const std::size_t remainder = length % 8;
  // There is always room for the count byte, even when the plaintext fills its blocks: 21 bytes
  // become 24 with count 5, and 16 become 24 with count 0.
  std::vector<std::uint8_t> payload(length - remainder + 8, filler);
  // An empty plaintext may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (length > 0) std::memcpy(payload.data(), plain, length);
  payload.back() = static_cast<std::uint8_t>(remainder);

  const KeySchedule schedule = MakeKeySchedule(key);
  const std::uint8_t zero[8] = {};
  const std::uint8_t* previous = zero;
  for (std::size_t offset = 0; offset < payload.size(); offset += 8) {
    std::uint8_t* block = payload.data() + offset;
    // XOR comes before the block function here and after it in DecipherPayload; the two orders
    // must mirror each other.
    XorBlock(block, previous);
    EncipherBlock(block, schedule);
    // Points at the block just enciphered inside payload, so the vector must not be resized while
    // the loop runs.
    previous = block;
  }
  return payload;
}

}  // namespace charveil
