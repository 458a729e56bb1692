/*
 * Runs the frame reader over valid and broken bodies given as text. Each case lists the frames
 * that must come out and then the error that must follow; one helper checks both, for the table
 * and for the separately built largest frame. The body is fed in tiny reads, so lines, data and
 * delimiters are split at awkward places.
 */
#include "dwixruntime/protocol/client/dwix_chunk_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/io/io.h"

namespace peldor::dwixruntime::protocol::client {
namespace {

// Hands out its text a few bytes at a time, so frames cross buffer refills.
class TrickleReader final : public base::io::Reader {
 public:
  explicit TrickleReader(std::string text) : text_(std::move(text)) {}
  base::Result<std::size_t> Read(std::span<char> buf) override {
    // The end is reported again on each further read.
    if (offset_ == text_.size()) return {0, base::io::Eof()};
    // At most three bytes a read: "3\r\nabc\r\n1a" arrives as "3\r\n", "abc", "\r\n1" and "a", so
    // one read holds a delimiter and the start of the next length.
    std::size_t n = std::min({buf.size(), text_.size() - offset_, std::size_t{3}});
    text_.copy(buf.data(), n, offset_);
    offset_ += n;
    return {n, {}};
  }

 private:
  std::string text_;
  std::size_t offset_ = 0;
};

struct Case {
  const char* name;
  std::string body;
  std::vector<std::string> frames;
  // The error after the frames; "EOF" for the normal end.
  std::string error;
};

// Returns void because the ASSERT macros leave the function with a plain return.
void ExpectFramesThenError(const Case& c) {
  TrickleReader body(c.body);
  DwixChunkReader reader(body);
  for (const std::string& expected : c.frames) {
    auto [frame, err] = reader.ReadChunk();
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(frame, expected);
  }
  auto [frame, err] = reader.ReadChunk();
  ASSERT_TRUE(err);
  if (c.error == "EOF") {
    EXPECT_TRUE(err.Is(base::io::Eof())) << err.Text();
  } else {
    // The text "unexpected EOF" alone would not show that the error differs from the normal end.
    EXPECT_FALSE(err.Is(base::io::Eof()));
    // A part of the message is enough, as some errors carry a value or come from the number
    // parser.
    EXPECT_NE(err.Text().find(c.error), std::string::npos) << err.Text();
  }
}

class ChunkReaderTest : public ::testing::TestWithParam<Case> {};

TEST_P(ChunkReaderTest, ReadsFramesThenEnds) { ExpectFramesThenError(GetParam()); }

// Built only when it runs: the table's values are copied several times whenever the tests are
// listed, and 16 MiB copied that often made merely listing them take seconds.
TEST(ChunkReaderLargestFrameTest, SixDigitLengthIsAccepted) {
  // 16,777,215 bytes, the largest length six hexadecimal digits can express.
  const std::string frame(0xffffff, 'x');
  ExpectFramesThenError(Case{"SixDigitsAccepted", "ffffff\r\n" + frame + "\r\n", {frame}, "EOF"});
}

// "1000000\r\n" has nine characters, one above the limit for a length line. The endless line has
// no line feed at all: with three bytes a read, the reader gives up at 4098 characters, the first
// total above 4096.
INSTANTIATE_TEST_SUITE_P(
    Frames, ChunkReaderTest,
    ::testing::Values(
        Case{"TwoFramesThenTheEnd",
             "3\r\nabc\r\n1a\r\n" + std::string(26, 'z') + "\r\n",
             {"abc", std::string(26, 'z')},
             "EOF"},
        Case{"EmptyFrame", "0\r\n\r\n", {""}, "EOF"}, Case{"EmptyBody", "", {}, "unexpected EOF"},
        Case{"EndInsideALengthLine", "3\r\nabc\r\n4", {"abc"}, "unexpected EOF"},
        Case{"EndInsideFrameData", "5\r\nab", {}, "unexpected EOF"},
        Case{"LengthLineWithoutCarriageReturn",
             "3\r\nabc\r\n3\nabc\r\n",
             {"abc"},
             "missing \\r at the end of chunk's length segment"},
        Case{"SevenDigitLength", "1000000\r\n", {}, "above the max supported frame size"},
        Case{
            "EndlessLengthLine", std::string(10000, '1'), {}, "above the max supported frame size"},
        Case{"NotHexadecimal", "zz\r\n", {}, "invalid syntax"},
        Case{"NegativeLength", "-5\r\nabc\r\n", {}, "negative frame length"},
        Case{"BadDelimiter", "3\r\nabcXY", {}, "valid delimiter is not provided"}),
    [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace peldor::dwixruntime::protocol::client
