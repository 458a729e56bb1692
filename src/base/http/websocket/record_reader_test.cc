#include "base/http/websocket/record_reader.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace peldor::base::http {
namespace {

// A raw stream that hands out the chunks it was given, one per read (a chunk longer than the
// read's maximum is split), then fails as a stream at its end does.
class ChunkStream final : public RawConn {
 public:
  explicit ChunkStream(std::vector<std::string> chunks) : chunks_(chunks.begin(), chunks.end()) {}

  Result<std::string> Read(const Context&, std::size_t max) override {
    ++reads;
    if (chunks_.empty()) return {{}, Error::New("EOF")};
    std::string& next = chunks_.front();
    std::string out = next.substr(0, max);
    next.erase(0, out.size());
    if (next.empty()) chunks_.pop_front();
    return {out, {}};
  }
  Error Write(const Context&, std::string_view) override { return Error::New("not written"); }
  void Close() override {}

  std::size_t Left() const { return chunks_.size(); }
  int reads = 0;

 private:
  std::deque<std::string> chunks_;
};

std::string Prefix(std::uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
          static_cast<char>(n)};
}

std::string Record(const std::string& payload) {
  return Prefix(static_cast<std::uint32_t>(payload.size())) + payload;
}

TEST(PrefixedRecordReaderTest, ReadsWholeRecordsHoweverTheStreamCutsThem) {
  const std::string big(10000, 'b');
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> records;
  };
  const std::string pair = Record("first") + Record("second");
  const std::string split = Record("a record cut in three");
  const Case cases[] = {
      {"two records in one chunk", {pair}, {"first", "second"}},
      {"one record over three chunks",
       {split.substr(0, 2), split.substr(2, 7), split.substr(9)},
       {"a record cut in three"}},
      {"an empty record", {Prefix(0) + Record("x")}, {"", "x"}},
      {"a record longer than the buffer",
       {Prefix(10000) + big.substr(0, 3000), big.substr(3000)},
       {big}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    ChunkStream stream(tc.chunks);
    PrefixedRecordReader reader(stream);
    for (const std::string& want : tc.records) {
      PrefixedRecord got = reader.Next(Context::Background(), 20000);
      ASSERT_FALSE(got.err) << got.err.Text();
      EXPECT_EQ(got.failure, RecordFailure::kNone);
      EXPECT_EQ(got.length, want.size());
      EXPECT_EQ(got.payload, want);
    }
    PrefixedRecord end = reader.Next(Context::Background(), 20000);
    EXPECT_EQ(end.failure, RecordFailure::kLength);
    EXPECT_EQ(end.err.Text(), "EOF");
  }
}

TEST(PrefixedRecordReaderTest, TheMaximumIsReadAndOneByteMoreIsRefusedUnread) {
  const std::string max(20480, 'm');
  ChunkStream fits({Record(max)});
  PrefixedRecordReader fitsReader(fits);
  PrefixedRecord got = fitsReader.Next(Context::Background(), 20480);
  ASSERT_FALSE(got.err) << got.err.Text();
  EXPECT_EQ(got.payload, max);

  ChunkStream over({Prefix(20481), std::string(20481, 'o')});
  PrefixedRecordReader overReader(over);
  PrefixedRecord refused = overReader.Next(Context::Background(), 20480);
  EXPECT_EQ(refused.failure, RecordFailure::kTooLarge);
  EXPECT_EQ(refused.length, 20481u);
  EXPECT_TRUE(refused.err);
  EXPECT_TRUE(refused.payload.empty());
  EXPECT_EQ(over.reads, 1);
  EXPECT_EQ(over.Left(), 1u);
}

TEST(PrefixedRecordReaderTest, AStreamEndingInsideARecordIsAnError) {
  struct Case {
    const char* name;
    std::string bytes;
    RecordFailure failure;
  };
  const Case cases[] = {
      {"inside the length", Prefix(5).substr(0, 3), RecordFailure::kLength},
      {"inside the payload", Prefix(5) + "abc", RecordFailure::kPayload},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    ChunkStream stream({tc.bytes});
    PrefixedRecordReader reader(stream);
    PrefixedRecord got = reader.Next(Context::Background(), 100);
    EXPECT_EQ(got.failure, tc.failure);
    EXPECT_EQ(got.err.Text(), "EOF");
    EXPECT_TRUE(got.payload.empty());
  }
}

}  // namespace
}  // namespace peldor::base::http
