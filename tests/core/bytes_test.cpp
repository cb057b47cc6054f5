/*
 * Checks the byte helpers: reading and writing unsigned integers in either byte order over a given
 * number of bytes, lowercase hex text, and a LimitedBuffer that keeps at most its limit yet
 * reports each write as fully taken.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/bytes.h"
#include "core/limited_buffer.h"

namespace {

TEST(Bytes, BothByteOrdersAndHex) {
  const std::array<unsigned char, 4> bytes{0x01, 0x02, 0xA0, 0xFF};
  EXPECT_EQ(core::readLittleEndian(bytes.data(), 4), 0xFFA00201u);
  EXPECT_EQ(core::readBigEndian(bytes.data(), 4), 0x0102A0FFu);
  // With a count of 2 only the first two bytes are read.
  EXPECT_EQ(core::readBigEndian(bytes.data(), 2), 0x0102u);
  std::array<unsigned char, 4> out{};
  core::writeLittleEndian(out.data(), 0xFFA00201u, 4);
  EXPECT_EQ(out, bytes);
  core::writeBigEndian(out.data(), 0x0102A0FFu, 4);
  EXPECT_EQ(out, bytes);
  EXPECT_EQ(core::hex(bytes), "0102a0ff");
  EXPECT_EQ(core::hex({}), "");
}

TEST(LimitedBuffer, TakesWhatFitsAndReportsEverythingWritten) {
  constexpr std::size_t kLimit = 2097152;
  core::LimitedBuffer buffer(kLimit);
  EXPECT_EQ(buffer.write(std::string(kLimit - 1, 'a')), kLimit - 1);
  // One byte of room is left, so only b is stored, yet the write reports 3. The later write of e
  // stores nothing and reports 1.
  EXPECT_EQ(buffer.write("bcd"), 3u);
  EXPECT_EQ(buffer.write("e"), 1u);
  EXPECT_EQ(buffer.bytes().size(), kLimit);
  EXPECT_EQ(buffer.bytes().back(), 'b');
}

}  // namespace
