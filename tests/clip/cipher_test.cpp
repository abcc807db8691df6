/*
 * Checks a DES-based block cipher and the payload format built on it. MakeKeySchedule expands a
 * key, and EncipherBlock and DecipherBlock apply the schedule to eight bytes in place, either as
 * plain DES or with byte-reversing rounds, which are the default. EncipherPayload chains such
 * blocks and ends the last one with a count of the text bytes it holds; DecipherPayload reads that
 * count to return the text length. The block tests compare with fixed answers, and the chaining
 * test then uses the block functions to work out what a payload must contain.
 */
#include "clip/cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace charveil {
namespace {

using Block = std::array<std::uint8_t, 8>;
using Bytes = std::vector<std::uint8_t>;

// Reads two hex digits per byte, first pair into byte 0, so "1334..." starts with 0x13, 0x34.
// Digits past the sixteenth are ignored, and a string that lacks whole pairs makes substr or stoul
// throw.
Block BlockFromHex(const std::string& hex) {
  Block block{};
  for (std::size_t i = 0; i < 8; ++i) block[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return block;
}

ClipKey KeyFromHex(const std::string& hex) { return ClipKey{BlockFromHex(hex)}; }

// EXPECT_TRUE is used because the ASSERT macros only work in functions returning void. If the
// conversion fails, the test is marked failed but goes on with whatever key holds.
ClipKey KeyFromText(const std::string& text) {
  ClipKey key{};
  EXPECT_TRUE(ClipKey::FromText(text, &key));
  return key;
}

// The values run 11, 48, 85 and so on, modulo 256. As 37 is odd, they repeat only after 256 bytes,
// so a shifted or swapped block shows in a comparison.
Bytes SampleText(std::size_t length) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return bytes;
}

struct KnownAnswer {
  const char* key;
  const char* plain;
  const char* des;
  // The same inputs through the byte-reversing rounds, computed by a separate
  // bit-list implementation of the round definition.
  const char* variant;
};

// Published DES vectors: the FIPS walk-through example, the "Now is the time"
// block, and first entries of the NBS variable-plaintext, variable-key and
// S-box tests.
constexpr KnownAnswer kKnownAnswers[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405", "AAB8408C1EB3AB9E"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815", "8798DA0D2656B553"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900", "3953B7AFFA1045F8"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D", "562AD728C4A76A71"},
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000", "0A30FFBD7DAC3BFB"},
};

// Passing false selects plain DES; leaving the argument out selects the byte-reversing rounds.
// Both use the same key schedule.
TEST(CipherBlock, KnownAnswers) {
  for (const KnownAnswer& kat : kKnownAnswers) {
    SCOPED_TRACE(std::string("key ") + kat.key + " plain " + kat.plain);
    const KeySchedule schedule = MakeKeySchedule(KeyFromHex(kat.key));
    const Block plain = BlockFromHex(kat.plain);

    Block des = plain;
    EncipherBlock(des.data(), schedule, false);
    EXPECT_EQ(des, BlockFromHex(kat.des));
    DecipherBlock(des.data(), schedule, false);
    EXPECT_EQ(des, plain);

    Block variant = plain;
    EncipherBlock(variant.data(), schedule);
    // Keeps the default argument from quietly meaning plain DES.
    EXPECT_NE(variant, BlockFromHex(kat.des));
    EXPECT_EQ(variant, BlockFromHex(kat.variant));
  }
}

// The generator's seed is fixed, so a failing trial comes back on the next run with the same
// standard library.
TEST(CipherBlock, DecipherUndoesEncipherForRandomKeysAndBlocks) {
  std::mt19937 random(20240607);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int trial = 0; trial < 200; ++trial) {
    ClipKey key{};
    Block plain{};
    for (auto& b : key.bytes) b = static_cast<std::uint8_t>(byte(random));
    for (auto& b : plain) b = static_cast<std::uint8_t>(byte(random));
    const KeySchedule schedule = MakeKeySchedule(key);
    for (bool reverseBytes : {true, false}) {
      Block block = plain;
      EncipherBlock(block.data(), schedule, reverseBytes);
      // A cipher that did nothing would pass the round trip below, so the block must first have
      // changed.
      EXPECT_NE(block, plain);
      DecipherBlock(block.data(), schedule, reverseBytes);
      EXPECT_EQ(block, plain) << "trial " << trial << " reverseBytes " << reverseBytes;
    }
  }
}

// With a vector of zeros the first block is enciphered as it stands. Each later block is first
// XORed with the enciphered block before it.
TEST(CipherPayload, ChainsFromAZeroVector) {
  const ClipKey key = ClipKey::Default();
  const Bytes plain(16, 0x41);  // two equal blocks must still encipher differently
  const Bytes payload = EncipherPayload(plain.data(), plain.size(), key);
  // Sixteen bytes of text fill two blocks, and a third is added to hold the count, here 0.
  ASSERT_EQ(payload.size(), 24u);

  const KeySchedule schedule = MakeKeySchedule(key);
  Block first{};
  std::copy_n(plain.begin(), 8, first.begin());
  EncipherBlock(first.data(), schedule);
  Block second{};
  // The chaining step done by hand: first already holds enciphered bytes at this point.
  for (int i = 0; i < 8; ++i) second[i] = static_cast<std::uint8_t>(plain[8 + i] ^ first[i]);
  EncipherBlock(second.data(), schedule);

  EXPECT_TRUE(std::equal(first.begin(), first.end(), payload.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), payload.begin() + 8));
}

// The payload is 8 * (n / 8 + 1) bytes for n bytes of text, because the count byte needs room even
// when the text ends on a block boundary. Thus 7 gives 8, 8 gives 16 and 1000 gives 1008. The
// count is n % 8, and deciphering returns payload length - 8 + count: for 13 bytes, 16 - 8 + 5.
TEST(CipherPayload, RoundTripsEveryLengthClass) {
  struct Case {
    std::size_t plainLength;
    std::size_t payloadLength;
  };
  const Case cases[] = {{0, 8}, {1, 8}, {7, 8}, {8, 16}, {13, 16}, {16, 24}, {1000, 1008}};
  const ClipKey key = ClipKey::Default();
  for (const Case& c : cases) {
    SCOPED_TRACE("plain length " + std::to_string(c.plainLength));
    const Bytes plain = SampleText(c.plainLength);
    const Bytes payload = EncipherPayload(plain.data(), plain.size(), key);
    ASSERT_EQ(payload.size(), c.payloadLength);

    // The loader's area of cipherLength + 10 bytes, and an exact fit.
    for (std::size_t capacity : {payload.size() + 10, payload.size()}) {
      // 0xEE marks the bytes not yet written. The check further down starts at the payload's size,
      // not the text's, since the end of the last block may be written too.
      Bytes out(capacity, 0xEE);
      const auto result = DecipherPayload(payload.data(), static_cast<std::int32_t>(payload.size()), out.data(),
                                          static_cast<std::int32_t>(capacity), key);
      ASSERT_EQ(result, static_cast<std::int32_t>(c.plainLength));
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
      EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(payload.size()), out.end(),
                              [](std::uint8_t b) { return b == 0xEE; }));
    }
  }
}

// Undoing the chain needs the previous enciphered block, which in-place output has already
// overwritten, so the function has to keep a copy of it.
TEST(CipherPayload, DeciphersInPlace) {
  const Bytes plain = SampleText(21);
  Bytes buffer = EncipherPayload(plain.data(), plain.size(), ClipKey::Default());
  const auto result = DecipherPayload(buffer.data(), static_cast<std::int32_t>(buffer.size()), buffer.data(),
                                      static_cast<std::int32_t>(buffer.size()), ClipKey::Default());
  ASSERT_EQ(result, 21);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), buffer.begin()));
}

// Cases where the output area must stay as it was.
TEST(CipherPayload, RefusesWithoutWriting) {
  // The temporary text lives until the end of this full expression, long enough for the call to
  // read it.
  const Bytes payload = EncipherPayload(SampleText(13).data(), 13, ClipKey::Default());  // 16 bytes
  struct Case {
    const char* name;
    std::int32_t cipherLength;
    std::int32_t capacity;
    std::int32_t expected;
  };
  // The two refusals return different values. Input shorter than one block gives 0, while an
  // output area that is too small gives the size of the whole blocks, 16, also for 23 bytes of
  // input. The capacity of -1 must count as too small, not as a huge unsigned number.
  const Case cases[] = {
      {"seven bytes", 7, 100, 0},
      {"no bytes", 0, 100, 0},
      {"negative length", -8, 100, 0},
      {"capacity one short", 16, 15, 16},
      {"capacity one short, trailing bytes", 15 + 8, 15, 16},
      {"negative capacity", 16, -1, 16},
  };
  Bytes source = payload;
  // The longest case claims 23 bytes, more than the 16-byte payload, so the source is extended to
  // keep any read inside the vector.
  source.resize(32, 0x99);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out(100, 0xEE);
    EXPECT_EQ(DecipherPayload(source.data(), c.cipherLength, out.data(), c.capacity, ClipKey::Default()),
              c.expected);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0xEE; }));
  }
}

TEST(CipherPayload, IgnoresBytesBeyondTheLastWholeBlock) {
  const Bytes plain = SampleText(5);
  Bytes payload = EncipherPayload(plain.data(), plain.size(), ClipKey::Default());
  // Seven bytes are added to the single 8-byte block, one short of a second. They must affect
  // neither the returned length nor the output after byte 8.
  payload.resize(15, 0x77);
  Bytes out(25, 0xEE);
  ASSERT_EQ(DecipherPayload(payload.data(), 15, out.data(), 25, ClipKey::Default()), 5);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + 8, out.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

// With 16 bytes of input the result is 8 + count, so 0 gives 8 and 8 gives 16. EncipherPayload
// itself writes counts from 0 to 7, but 8 is still accepted; anything larger gives 0.
TEST(CipherPayload, CountByteAboveEightIsInvalid) {
  const struct {
    std::uint8_t count;
    std::int32_t expected;
  } cases[] = {{0, 8}, {8, 16}, {9, 0}, {255, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count));
    // A 16-byte plaintext enciphers to 24 bytes; its first 16 form a valid
    // two-block payload whose last plaintext byte is ours to choose.
    Bytes plain = SampleText(16);
    plain[15] = c.count;
    const Bytes payload = EncipherPayload(plain.data(), plain.size(), ClipKey::Default());
    Bytes out(26);
    // Passing 16 leaves out the third block with the real count. The first two decipher without
    // it, as each block depends only on those before it.
    EXPECT_EQ(DecipherPayload(payload.data(), 16, out.data(), 26, ClipKey::Default()), c.expected);
  }
}

// DES ignores the lowest bit of each key byte, so flipping all eight of them must give an
// identical payload.
TEST(CipherPayload, KeyParityBitsTakeNoPart) {
  const ClipKey key = KeyFromText("Rumbolta");
  ClipKey flipped = key;
  for (auto& b : flipped.bytes) b ^= 0x01;
  const Bytes plain = SampleText(29);
  EXPECT_EQ(EncipherPayload(plain.data(), plain.size(), key), EncipherPayload(plain.data(), plain.size(), flipped));
}

// The second block holds 5 text bytes, 2 filler bytes and the count. Chaining only runs forward,
// so the filler cannot alter the first block, and deciphering must drop it.
TEST(CipherPayload, FillerChangesOnlyTheLastBlock) {
  const Bytes plain = SampleText(13);
  const Bytes zeros = EncipherPayload(plain.data(), plain.size(), ClipKey::Default(), 0x00);
  const Bytes other = EncipherPayload(plain.data(), plain.size(), ClipKey::Default(), 0x5C);
  ASSERT_EQ(zeros.size(), 16u);
  ASSERT_EQ(other.size(), 16u);
  EXPECT_TRUE(std::equal(zeros.begin(), zeros.begin() + 8, other.begin()));
  EXPECT_FALSE(std::equal(zeros.begin() + 8, zeros.end(), other.begin() + 8));
  for (const Bytes* payload : {&zeros, &other}) {
    Bytes out(26);
    ASSERT_EQ(DecipherPayload(payload->data(), 16, out.data(), 26, ClipKey::Default()), 13);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
  }
}

// A wrong key is noticed only through the count. For this 104-byte payload the result is 96 +
// count or 0, so it equals 100 only if the garbled count happens to be 4. Another wrong key could
// hit that by chance, so keys added here need to be tried first.
TEST(CipherPayload, WrongKeyGivesAnotherLength) {
  const Bytes plain = SampleText(100);
  const Bytes payload = EncipherPayload(plain.data(), plain.size(), KeyFromText("Rumbolta"));
  for (const char* wrong : {"Rumbolte", "rumbolta", "Secret12"}) {
    SCOPED_TRACE(wrong);
    Bytes out(payload.size() + 10);
    const auto result = DecipherPayload(payload.data(), static_cast<std::int32_t>(payload.size()), out.data(),
                                        static_cast<std::int32_t>(out.size()), KeyFromText(wrong));
    EXPECT_NE(result, 100);
  }
}

}  // namespace
}  // namespace charveil
