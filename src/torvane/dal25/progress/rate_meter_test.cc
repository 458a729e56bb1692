/*
 * Checks the window's arithmetic directly with hand-picked times, then the whole path from a
 * reader through its meter to the text of a report. The second test moves a fake clock from inside
 * the source, so report times are exact, while the meter's own task still runs in real time and
 * has to be polled for.
 */
#include "torvane/dal25/progress/rate_meter.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/io/copy.h"
#include "testing/collecting_sink.h"
#include "torvane/dal25/progress/reader.h"

namespace peldor::torvane::dal25::progress {
namespace {

using namespace std::chrono_literals;

TEST(RateWindow, RateSpansTheReportsOfTheLastSecond) {
  base::Time t0 = base::FromUnix(1000);
  RateWindow w;
  EXPECT_EQ(w.Rate(), 0u);
  EXPECT_FALSE(w.NextExpiry());
  w.Add(100, t0);
  EXPECT_EQ(w.Rate(), 0u);  // one report spans nothing
  w.Add(250, t0 + 200ms);
  w.Add(400, t0 + 400ms);
  EXPECT_EQ(w.Rate(), 300u);
  EXPECT_EQ(w.NextExpiry(), t0 + 1s);

  // At 999ms all three marks remain. At 1s the mark at 100 goes, leaving 400 - 250 = 150; at
  // 1200ms only 400 is left, which spans nothing; at 1400ms the window is empty.
  struct Step {
    base::Duration at;
    std::uint64_t rate;
  } steps[] = {{999ms, 300}, {1s, 150}, {1200ms, 0}, {1400ms, 0}};
  for (const Step& s : steps) {
    w.Expire(t0 + s.at);
    EXPECT_EQ(w.Rate(), s.rate) << s.at.count();
  }
  EXPECT_FALSE(w.NextExpiry());
}

// Yields its pieces, moving the clock 200ms before each.
class TimedPieces final : public base::io::Reader {
 public:
  TimedPieces(base::FakeClock& clock, std::vector<std::size_t> sizes)
      : clock_(clock), sizes_(std::move(sizes)) {}
  base::Result<std::size_t> Read(std::span<char> buf) override {
    // The end leaves the clock alone, so its report carries the same time as the last piece.
    if (next_ == sizes_.size()) return {0, base::io::Eof()};
    clock_.Advance(200ms);
    std::size_t n = sizes_[next_++];
    std::fill_n(buf.begin(), n, 'x');
    return {n, {}};
  }

 private:
  base::FakeClock& clock_;
  std::vector<std::size_t> sizes_;
  std::size_t next_ = 0;
};

// Waits until the report shows `want`: the meter updates the rate on its own task.
bool ShowsEventually(const Report& r, const std::string& want) {
  // Gives up after 30000 sleeps of 1ms, at least 30 seconds.
  for (int i = 0; i < 30000; ++i) {
    if (r.Detail() == want) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(RateMeter, MeasuresAReaderOnItsClock) {
  base::FakeClock clock;
  auto sink = std::make_shared<testing::CollectingSink>();
  // Reports fall at 200, 400 and 600ms with positions 100, 250 and 400, so the rate is 400 - 100 =
  // 300.
  TimedPieces source(clock, {100, 150, 150});
  auto reader = NewReader(base::Context::Background(), sink, source, 400, clock);
  std::string out;
  base::io::StringWriter w(out);
  ASSERT_FALSE(base::io::Copy(w, *reader).err);

  ReportPtr last = sink->WaitFor(4);  // three pieces and the end of the data
  EXPECT_TRUE(ShowsEventually(*last, "300B/s")) << last->Detail();
  clock.Advance(1s);  // one second past the last report
  EXPECT_TRUE(ShowsEventually(*last, "0B/s")) << last->Detail();
  reader->Done({});
  // The fifth report is the one Done sends.
  EXPECT_EQ(sink->WaitClosed().size(), 5u);
}

}  // namespace
}  // namespace peldor::torvane::dal25::progress
