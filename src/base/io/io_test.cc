/*
 * Exercises the string-backed reader and writer and ReadAll: partial reads, the change from data
 * to Eof(), and what is kept when a read fails. FailingReader plays a source that breaks midway.
 */
#include "base/io/io.h"

#include <gtest/gtest.h>

#include <array>

namespace peldor::base::io {
namespace {

// Gives its text a few bytes at a time, then fails instead of ending.
class FailingReader final : public Reader {
 public:
  Result<std::size_t> Read(std::span<char> buf) override {
    if (left_.empty()) return {0, Error::New("disk gone")};
    // At most 3 bytes a call: ReadAll sees pieces of 3, 3 and 2 if its buffer has room, and the
    // error comes on the call after the last piece.
    std::size_t n = std::min<std::size_t>({buf.size(), left_.size(), 3});
    std::copy_n(left_.data(), n, buf.data());
    left_.remove_prefix(n);
    return {n, {}};
  }

 private:
  std::string_view left_ = "abcdefgh";
};

TEST(StringReader, GivesItsBytesInPiecesThenEof) {
  StringReader r("hello");
  std::array<char, 3> buf;
  auto [n1, e1] = r.Read(buf);
  EXPECT_EQ(n1, 3u);
  EXPECT_FALSE(e1);
  auto [n2, e2] = r.Read(buf);
  EXPECT_EQ(std::string_view(buf.data(), n2), "lo");
  EXPECT_FALSE(e2);
  auto [n3, e3] = r.Read(buf);
  EXPECT_EQ(n3, 0u);
  EXPECT_TRUE(e3.Is(Eof()));
}

TEST(ReadAll, ReadsToTheEndAndKeepsWhatCameBeforeAFailure) {
  StringReader r("a whole text");
  EXPECT_EQ(ReadAll(r).value, "a whole text");
  // The reader is already used up, so this covers empty input: Eof() must not come out as an
  // error.
  EXPECT_FALSE(ReadAll(r).err);

  FailingReader failing;
  auto [got, err] = ReadAll(failing);
  EXPECT_EQ(got, "abcdefgh");
  EXPECT_EQ(err.Text(), "disk gone");
}

TEST(StringWriter, Appends) {
  std::string out = "x";
  StringWriter w(out);
  EXPECT_FALSE(w.Write("yz"));
  EXPECT_EQ(out, "xyz");
}

}  // namespace
}  // namespace peldor::base::io
