/*
 * Drives a reader over a scripted source and compares the positions and errors that reach a
 * collecting sink. One test covers a copy that ends or fails and is then finished with Done; the
 * other destroys the reader without Done. Both wait for the sink's queue to close before
 * comparing, so they also show that the closing gets through.
 */
#include "torvane/dal25/progress/reader.h"

#include <gtest/gtest.h>

#include "base/io/copy.h"
#include "testing/collecting_sink.h"

namespace peldor::torvane::dal25::progress {
namespace {

// Yields 10 bytes a read, `reads` times, then fails (or ends, without `fail`).
class TenAtATime final : public base::io::Reader {
 public:
  TenAtATime(int reads, base::Error fail) : left_(reads), fail_(std::move(fail)) {}
  base::Result<std::size_t> Read(std::span<char> buf) override {
    if (left_ == 0) return {0, fail_ ? fail_ : base::io::Eof()};
    --left_;
    // Writes 10 bytes whatever the buffer's size, so callers must offer at least that many.
    std::fill_n(buf.begin(), 10, 'x');
    return {10, {}};
  }

 private:
  int left_;
  base::Error fail_;
};

struct Seen {
  std::int64_t pos;
  std::string err;
  // Lets EXPECT_EQ compare whole vectors of these.
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> Summary(const std::vector<ReportPtr>& reports) {
  std::vector<Seen> out;
  for (const ReportPtr& r : reports) {
    // A cast to a reference throws on a report of another kind, which fails the test instead of
    // skipping the report.
    const auto& rr = dynamic_cast<const ReaderReport&>(*r);
    out.push_back({rr.Position(), rr.Error() ? rr.Error().Text() : ""});
  }
  return out;
}

// After 10, 20 and 30, a normal end adds a report at 30 and Done adds another, five in all. A
// failed read adds none, so Done's report with the error is the fourth.
TEST(Reader, ReportsEachReadAndTheEndButNotAFailure) {
  struct Case {
    std::string name;
    base::Error fail;
    std::vector<Seen> want;
  } cases[] = {
      {"ends", {}, {{10, ""}, {20, ""}, {30, ""}, {30, ""}, {30, ""}}},
      {"fails", base::Error::New("disk gone"), {{10, ""}, {20, ""}, {30, ""}, {30, "disk gone"}}},
  };
  for (const Case& c : cases) {
    auto sink = std::make_shared<testing::CollectingSink>();
    TenAtATime source(3, c.fail);
    auto reader = NewReader(base::Context::Background(), sink, source, 30);
    std::string out;
    base::io::StringWriter w(out);
    base::Error err = base::io::Copy(w, *reader).err;
    reader->Done(err);
    EXPECT_EQ(Summary(sink->WaitClosed()), c.want) << c.name;
    EXPECT_EQ(out.size(), 30u);
  }
}

TEST(Reader, ADroppedReaderClosesTheQueue) {
  auto sink = std::make_shared<testing::CollectingSink>();
  TenAtATime source(2, {});
  auto reader = NewReader(base::Context::Background(), sink, source, 20);
  char buf[16];
  ASSERT_FALSE(reader->Read(buf).err);
  reader.reset();  // no Done
  // Just the one read is reported: destruction closes the queue without adding a final report.
  EXPECT_EQ(Summary(sink->WaitClosed()), (std::vector<Seen>{{10, ""}}));
}

}  // namespace
}  // namespace peldor::torvane::dal25::progress
