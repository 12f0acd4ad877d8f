/*
 * Checks the MD5 code two ways against known digests: through the free functions on an Md5
 * context, and through an Md5Hash object that starts from a first string and is then fed with
 * update. The cases cover the standard suite, inputs sized around the 64-byte block edges, split
 * feeds in several chunk sizes, the uppercase hex form, transform's whole-block return and cleared
 * context, and one input larger than 4 GiB. Helpers turn a raw 16-byte digest into lower-case hex
 * and build a repeatable byte pattern, so each sized case is named by its length alone.
 */
#include "common/md5.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using velmora::internal::Md5;
using velmora::internal::Md5Hash;

namespace {

// Reads exactly 16 bytes and writes the high nibble first, so byte 0xd4 becomes "d" then "4",
// giving 32 characters in all.
std::string hex(const std::uint8_t* digest) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (int k = 0; k < 16; ++k) {
    text += digits[digest[k] >> 4];
    text += digits[digest[k] & 15];
  }
  return text;
}

// One init, one update and then hexDigest, which the transform test below expects to leave the
// context zeroed, so the context is not reused after this.
std::string contextHex(const void* data, std::size_t size, bool uppercase = false) {
  Md5 ctx;
  Md5::init(ctx);
  Md5::update(ctx, data, size);
  return Md5::hexDigest(ctx, uppercase);
}

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // Byte k is (k*131+7) mod 256: k=0 gives 7, k=1 gives 138, k=2 gives 269-256=13. Because 131 is
  // odd, every run of 256 bytes holds each byte value once.
  for (std::size_t k = 0; k < size; ++k) bytes[k] = char((k * 131 + 7) & 0xff);
  return bytes;
}

struct Vector {
  std::string name;
  std::string input;
  const char* digest;
};

// The RFC 1321 test suite, then the padding boundaries (55 fits the length in the same block,
// 56..63 need a second one) over a fixed byte pattern, digests taken from an independent tool.
std::vector<Vector> vectors() {
  std::vector<Vector> v = {
      {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message_digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"letters_and_digits", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"eighty_digits", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {"million_a", std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  // 119 = 64+55 and 120 = 64+56 repeat the 55/56 padding edge inside a second block, and 64/65 sit
  // on the block edge itself.
  const std::pair<std::size_t, const char*> sized[] = {
      {1, "89e74e640b8c46257a29de0616794d5d"},   {55, "852e13533f66e414bbbbb3348de4f81f"},
      {56, "98e8cb3457434649644b5fe9f4e5e4fa"},  {57, "d04618e1f7181650056a79ed93eaef2a"},
      {63, "c9803ddca3b148d91d5f214be64197d4"},  {64, "bc00c8534af1e5aef0ede584d8ad5bc3"},
      {65, "4e114d3e0baf5ace365e0552a3273291"},  {119, "e0c0cb3cbc027ba4d5a6c983754f2dc1"},
      {120, "3d7a96a57e721a4e2c2cbe55937e10e2"}, {1000, "0b8ae90ded6089334e353eb2669ab5e6"},
  };
  // Each case is named after its length, for example "pattern55", and these names become the test
  // names.
  for (const auto& [size, digest] : sized) v.push_back({"pattern" + std::to_string(size), pattern(size), digest});
  return v;
}

// Prints only the case name, so a failure does not dump the whole input, which is a million bytes
// for million_a.
void PrintTo(const Vector& c, std::ostream* out) { *out << c.name; }

class Md5Vectors : public ::testing::TestWithParam<Vector> {};

TEST_P(Md5Vectors, BothFormsGiveTheKnownDigest) {
  const Vector& v = GetParam();
  EXPECT_EQ(contextHex(v.input.data(), v.input.size()), v.digest);
  Md5Hash hash(v.input);
  // The hash object's raw digest goes through the local hex helper, while the context path uses
  // the library's own hexDigest, so both formatting paths are checked.
  EXPECT_EQ(hex(hash.digest()), v.digest);
  // Reading the digest leaves the running hash as it was.
  EXPECT_EQ(hex(hash.digest()), v.digest);
}

// The generator uses each case name as the test name, which is why the names contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Md5, Md5Vectors, ::testing::ValuesIn(vectors()),
                         [](const auto& info) { return info.param.name; });

class Md5Chunks : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Md5Chunks, SplitFeedsEqualOneFeed) {
  const std::string data = pattern(1000);
  const std::string expected = "0b8ae90ded6089334e353eb2669ab5e6";
  const std::size_t chunk = GetParam();
  Md5 ctx;
  Md5::init(ctx);
  // Starts from an empty first string, so only the chunks fed below make up the message.
  Md5Hash hash("");
  for (std::size_t at = 0; at < data.size(); at += chunk) {
    // The last chunk may be short. With chunk 64, 15 full chunks cover 960 bytes and a final chunk
    // of 40 follows; with chunk 999 the feeds are 999 and then 1.
    const std::size_t n = std::min(chunk, data.size() - at);
    Md5::update(ctx, data.data() + at, n);
    hash.update(data.data() + at, n);
    hash.digest();  // a digest read in between must not disturb the running hash
  }
  EXPECT_EQ(Md5::hexDigest(ctx, false), expected);
  EXPECT_EQ(hex(hash.digest()), expected);
}

// The chunk sizes cross the 64-byte block edge at different points inside a chunk, so buffered
// partial blocks are exercised.
INSTANTIATE_TEST_SUITE_P(Md5, Md5Chunks, ::testing::Values(1, 3, 55, 63, 64, 65, 127, 999),
                         [](const auto& info) { return "chunk" + std::to_string(info.param); });

}  // namespace

TEST(Md5, UppercaseDigest) { EXPECT_EQ(contextHex("abc", 3, true), "900150983CD24FB0D6963F7D28E17F72"); }

TEST(Md5, ConstructorBytesAndLaterUpdatesFormOneMessage) {
  const std::string data = pattern(1000);
  // The first 100 bytes come from the constructor and the other 900 from update; together they
  // must hash as the single 1000-byte pattern.
  Md5Hash hash(data.substr(0, 100));
  hash.update(data.data() + 100, data.size() - 100);
  EXPECT_EQ(hex(hash.digest()), "0b8ae90ded6089334e353eb2669ab5e6");
}

TEST(Md5, TransformRunsWholeBlocksAndFinalClearsTheContext) {
  const std::string data = pattern(192);
  Md5 ctx;
  Md5::init(ctx);
  const auto* in = reinterpret_cast<const std::uint8_t*>(data.data());
  // 128 bytes are exactly two 64-byte blocks. Starting at offset 1 makes the input unaligned, and
  // transform is expected to return a pointer just past the bytes it consumed.
  EXPECT_EQ(Md5::transform(ctx, in + 1, 128), in + 129);  // unaligned input is fine

  Md5 manual;
  Md5::init(manual);
  Md5::update(manual, data.data() + 1, 128);
  // Compares the four 32-bit state words stored from a onward. Feeding the same whole blocks
  // through update must leave them equal to what transform produced.
  EXPECT_EQ(std::memcmp(&ctx.a, &manual.a, 4 * sizeof(std::uint32_t)), 0);

  // The digest text is discarded. The call is made only for its effect: afterwards every byte of
  // the context must equal an all-zero object.
  Md5::hexDigest(manual, false);
  Md5 zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(std::memcmp(&manual, &zero, sizeof zero), 0);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
TEST(Md5, InputsBeyondFourGiB) { GTEST_SKIP() << "4 GiB of hashing is too slow under a sanitizer"; }
#else
TEST(Md5, InputsBeyondFourGiB) {
  // 2^32 + 5 zero bytes in one call: a 32-bit size or offset would drop the 4 GiB or never end.
  // Untouched anonymous pages read as zeros without taking memory.
  const std::size_t size = (std::size_t(1) << 32) + 5;
  void* zeros = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(zeros, MAP_FAILED);
  // This is the digest of 2^32 + 5 zero bytes. Both the context path and the hash object must
  // produce it.
  const char* expected = "968a8809aa0886d87f385d88733a98d2";
  EXPECT_EQ(contextHex(zeros, size), expected);
  Md5Hash hash("");
  hash.update(zeros, size);
  EXPECT_EQ(hex(hash.digest()), expected);
  munmap(zeros, size);
}
#endif
