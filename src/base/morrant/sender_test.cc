#include "base/morrant/sender.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

#include "testing/closed_port.h"
#include "testing/eventually.h"
#include "testing/morrant_ingest.h"
#include "testing/morrant_proxy.h"
#include "testing/silent_listener.h"

namespace peldor::base::morrant {
namespace {

using peldor::testing::Eventually;
using namespace std::chrono_literals;

const std::vector<Tag> kTags = {{"k", "v"}};

// Succeeds without a connection: tests pass a closed port here and meet the error only in
// SendMetric.
std::unique_ptr<Sender> Proxy(int port, FakeClock& clock) {
  ProxyConfiguration config;
  config.Host = "127.0.0.1";
  config.MetricsPort = port;
  config.clock = &clock;
  auto [sender, err] = NewProxySender(config);
  EXPECT_FALSE(err) << err.Text();
  // A structured binding is not moved implicitly on return and a unique_ptr cannot be copied, so
  // the move has to be written out.
  return std::move(sender);
}

// Moves the fake time past one flush interval once the flush task waits for it.
void Tick(FakeClock& clock, Duration interval) {
  // An advance made before the task has begun its wait would not count towards that wait, and the
  // flush would not come.
  clock.BlockUntilPending(1);
  clock.Advance(interval);
}

TEST(MorrantProxySender, DeliversAtTheFlushOverOneConnection) {
  peldor::testing::MorrantProxy proxy;
  FakeClock clock;
  auto sender = Proxy(proxy.Port(), clock);
  // The value i tells the three lines apart, so the comparison below also checks their order.
  for (int i = 1; i <= 3; ++i) {
    ASSERT_FALSE(sender->SendMetric("m", i, 100, "src", kTags));
  }
  // The sends have succeeded but only filled the buffer; nothing goes out before the tick.
  EXPECT_EQ(proxy.LineCount(), 0u);
  Tick(clock, 5s);
  ASSERT_TRUE(proxy.WaitForLines(3));
  EXPECT_EQ(proxy.Lines(), (std::vector<std::string>{
                               "\"m\" 1 100 source=\"src\" \"k\"=\"v\"",
                               "\"m\" 2 100 source=\"src\" \"k\"=\"v\"",
                               "\"m\" 3 100 source=\"src\" \"k\"=\"v\"",
                           }));
  EXPECT_EQ(proxy.Connections(), 1);
  EXPECT_EQ(sender->GetFailureCount(), 0);
}

TEST(MorrantProxySender, RefusedMetricsNeverReachTheProxy) {
  peldor::testing::MorrantProxy proxy;
  FakeClock clock;
  auto sender = Proxy(proxy.Port(), clock);
  Error err = sender->SendMetric("", 1, 100, "src", kTags);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("empty metric name"), std::string::npos);
  const std::vector<Tag> blank = {{"k", ""}};
  err = sender->SendMetric("m", 1, 100, "src", blank);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("metric point tag value cannot be blank"), std::string::npos);
  // An empty source is accepted and replaced by the host name, and an empty tag list is no error,
  // unlike the blank tag value above.
  ASSERT_FALSE(sender->SendMetric("ok", 1, 100, "", {}));
  // The clock never moves in this test, so it is Close that writes out the buffered line.
  sender->Close();
  ASSERT_TRUE(proxy.WaitForLines(1));
  EXPECT_EQ(proxy.Lines(), std::vector<std::string>{"\"ok\" 1 100 source=\"" + HostName() + "\""});
  // Both refused metrics count as failures; the accepted one does not.
  EXPECT_EQ(sender->GetFailureCount(), 2);
}

TEST(MorrantProxySender, AFailedFlushDropsTheConnectionAndTheNextSendReconnects) {
  peldor::testing::MorrantProxy proxy;
  FakeClock clock;
  auto sender = Proxy(proxy.Port(), clock);
  ASSERT_FALSE(sender->SendMetric("a", 1, 100, "src", {}));
  Tick(clock, 5s);
  ASSERT_TRUE(proxy.WaitForLines(1));

  // Sent while the first connection is still up, so the send itself succeeds and the loss shows
  // only at the flush.
  ASSERT_FALSE(sender->SendMetric("b", 1, 100, "src", {}));
  proxy.CloseConnections();
  Tick(clock, 5s);
  // The flush must have failed before the next send, or "c" could still go into the old
  // connection's buffer.
  ASSERT_TRUE(Eventually([&] { return sender->GetFailureCount() == 1; }));

  ASSERT_FALSE(sender->SendMetric("c", 1, 100, "src", {}));
  // The new connection is there before any tick, so it is the send that reconnects and not the
  // flush.
  EXPECT_TRUE(proxy.WaitForConnections(2));
  Tick(clock, 5s);
  ASSERT_TRUE(proxy.WaitForLines(2));
  // "c" is expected as the second line to arrive: "b" went down with the failed flush and is not
  // sent again.
  EXPECT_EQ(proxy.Lines().back(), "\"c\" 1 100 source=\"src\"");
}

TEST(MorrantProxySender, AFullBufferIsWrittenWithoutWaitingForTheFlush) {
  peldor::testing::MorrantProxy proxy;
  FakeClock clock;
  auto sender = Proxy(proxy.Port(), clock);
  const std::string name(200, 'n');
  std::string line;
  // Formats one line just to learn its length; the sends below produce the same line.
  ASSERT_FALSE(AppendLine(line, name, 1, 100, "src", {}));
  // Rounds up, so that the lines together hold at least kProxyBufferSize bytes. With a size of
  // 1000 and lines of 300 bytes, (1000 + 299) / 300 gives 4 lines, or 1200 bytes.
  const std::size_t fill = (kProxyBufferSize + line.size() - 1) / line.size();
  for (std::size_t i = 0; i < fill; ++i) {
    ASSERT_FALSE(sender->SendMetric(name, 1, 100, "src", {}));
  }
  // No Tick has run, so only the full buffer can have caused the write.
  ASSERT_TRUE(proxy.WaitForLines(fill));
}

TEST(MorrantProxySender, FailsToConnectWhenNothingListens) {
  FakeClock clock;
  auto sender = Proxy(peldor::testing::ClosedLoopbackPort(), clock);
  Error err = sender->SendMetric("m", 1, 100, "src", {});
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find(kUnableToConnect), std::string::npos) << err.Text();
  // A failed connection attempt counts as one failure, like a refused metric.
  EXPECT_EQ(sender->GetFailureCount(), 1);
}

TEST(MorrantProxySender, RefusesAMetricBeforeTryingToConnect) {
  FakeClock clock;
  auto sender = Proxy(peldor::testing::ClosedLoopbackPort(), clock);
  // The port is closed, so an error about the name instead of the connection shows that the metric
  // is checked first.
  Error err = sender->SendMetric("", 1, 100, "src", {});
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("empty metric name"), std::string::npos) << err.Text();
}

TEST(MorrantProxySender, RefusesAConfigurationWithoutMetricsPort) {
  ProxyConfiguration config;
  config.Host = "127.0.0.1";
  auto [sender, err] = NewProxySender(config);
  EXPECT_TRUE(err);
  EXPECT_EQ(sender, nullptr);
}

TEST(MorrantProxySender, CloseDeliversAndStartAgainFlushes) {
  peldor::testing::MorrantProxy proxy;
  FakeClock clock;
  auto sender = Proxy(proxy.Port(), clock);
  ASSERT_FALSE(sender->SendMetric("a", 1, 100, "src", {}));
  sender->Close();
  ASSERT_TRUE(proxy.WaitForLines(1));
  // Close ended the periodic flushing. Without a new start, Tick would find no flush task waiting
  // on the clock.
  sender->Start();
  ASSERT_FALSE(sender->SendMetric("b", 1, 100, "src", {}));
  Tick(clock, 5s);
  ASSERT_TRUE(proxy.WaitForLines(2));
}

// Makes a direct sender in which `batch` bounds the lines of one report and `buffer` the lines
// held between reports. The token "tk" comes back in the Authorization header as "Bearer tk".
std::unique_ptr<Sender> Direct(const std::string& url, FakeClock& clock, int batch, int buffer) {
  DirectConfiguration config;
  config.Server = url;
  config.Token = "tk";
  config.BatchSize = batch;
  config.MaxBufferSize = buffer;
  config.clock = &clock;
  auto [sender, err] = NewDirectSender(config);
  EXPECT_FALSE(err) << err.Text();
  return std::move(sender);
}

TEST(MorrantDirectSender, PostsOneGzipBatchPerFlush) {
  peldor::testing::MorrantIngest ingest;
  FakeClock clock;
  auto sender = Direct(ingest.Url(), clock, 2, 100);
  for (int i = 1; i <= 3; ++i) ASSERT_FALSE(sender->SendMetric("m", i, 100, "src", kTags));
  Tick(clock, 1s);
  ASSERT_TRUE(ingest.WaitForReports(1));
  Tick(clock, 1s);
  ASSERT_TRUE(ingest.WaitForReports(2));
  auto reports = ingest.Reports();
  const auto& first = reports[0];
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.path, "/report");
  EXPECT_EQ(first.query, "f=morrant");
  EXPECT_EQ(first.header.Get("Content-Type"), "application/octet-stream");
  EXPECT_EQ(first.header.Get("Content-Encoding"), "gzip");
  EXPECT_EQ(first.header.Get("Authorization"), "Bearer tk");
  EXPECT_EQ(first.body,
            "\"m\" 1 100 source=\"src\" \"k\"=\"v\"\n\"m\" 2 100 source=\"src\" \"k\"=\"v\"\n");
  EXPECT_EQ(reports[1].body, "\"m\" 3 100 source=\"src\" \"k\"=\"v\"\n");
}

TEST(MorrantDirectSender, AFullBufferRefusesTheLine) {
  peldor::testing::MorrantIngest ingest;
  FakeClock clock;
  auto sender = Direct(ingest.Url(), clock, 10, 2);
  ASSERT_FALSE(sender->SendMetric("a", 1, 100, "src", {}));
  ASSERT_FALSE(sender->SendMetric("b", 1, 100, "src", {}));
  // The buffer holds 2 lines and no flush has run, so the third is turned away and counted, while
  // the two older lines stay.
  EXPECT_TRUE(sender->SendMetric("c", 1, 100, "src", {}));
  EXPECT_EQ(sender->GetFailureCount(), 1);
  sender->Close();
  // Read without waiting, because Close returns only after its final report is done.
  ASSERT_EQ(ingest.Reports().size(), 1u);
  EXPECT_EQ(ingest.Reports()[0].body, "\"a\" 1 100 source=\"src\"\n\"b\" 1 100 source=\"src\"\n");
}

TEST(MorrantDirectSender, KeepsLinesTheServiceCouldNotTake) {
  peldor::testing::MorrantIngest ingest;
  ingest.SetStatus(503);
  FakeClock clock;
  auto sender = Direct(ingest.Url(), clock, 10, 10);
  ASSERT_FALSE(sender->SendMetric("a", 1, 100, "src", {}));
  Tick(clock, 1s);
  ASSERT_TRUE(ingest.WaitForReports(1));
  ASSERT_TRUE(Eventually([&] { return sender->GetFailureCount() == 1; }));
  ingest.SetStatus(202);
  sender->Close();
  ASSERT_EQ(ingest.Reports().size(), 2u);
  // The same line arrives a second time, now with the status 202.
  EXPECT_EQ(ingest.Reports()[1].body, "\"a\" 1 100 source=\"src\"\n");
}

// What a direct sender's OnDeliveryChange was told, in order.
class DeliveryChanges {
 public:
  // The callback holds a bare pointer to this object, which must therefore outlive the sender.
  std::function<void(const Error&)> Callback() {
    return [this](const Error& err) {
      std::lock_guard lock(mu_);
      changes_.push_back(err);
    };
  }
  // Returns a copy made under the lock, since the sender may report from its flush task while the
  // test reads.
  std::vector<Error> Changes() const {
    std::lock_guard lock(mu_);
    return changes_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<Error> changes_;
};

TEST(MorrantDirectSender, ReportsFailingAndBackAreToldOnceEachWay) {
  peldor::testing::MorrantIngest ingest;
  ingest.SetStatus(503);
  FakeClock clock;
  DeliveryChanges told;
  DirectConfiguration config;
  config.Server = ingest.Url();
  config.Token = "tk";
  config.clock = &clock;
  config.OnDeliveryChange = told.Callback();
  auto [sender, err] = NewDirectSender(config);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_FALSE(sender->SendMetric("a", 1, 100, "src", {}));
  // One line is enough for three reports: each 503 puts "a" back, so the next tick has something
  // to send.
  for (std::size_t report = 1; report <= 3; ++report) {
    Tick(clock, 1s);
    ASSERT_TRUE(ingest.WaitForReports(report));
  }
  // The count rises once an answer has been handled, so all three 503 answers are behind us before
  // the status changes.
  ASSERT_TRUE(Eventually([&] { return sender->GetFailureCount() == 3; }));
  ingest.SetStatus(202);
  Tick(clock, 1s);
  ASSERT_TRUE(ingest.WaitForReports(4));
  ASSERT_TRUE(Eventually([&] { return told.Changes().size() == 2; }));
  // The 202 emptied the buffer, so a fifth report needs a new line. It succeeds like the fourth
  // and must not be told again.
  ASSERT_FALSE(sender->SendMetric("b", 1, 100, "src", {}));
  Tick(clock, 1s);
  ASSERT_TRUE(ingest.WaitForReports(5));
  sender->Close();

  const std::vector<Error> changes = told.Changes();
  // Five reports give two changes: the first 503 and the first 202. The second change is an Error
  // that holds no failure, which means delivery works again.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].Text(), "morrant direct ingestion: the service answered 503");
  EXPECT_FALSE(changes[1]);
}

TEST(MorrantDirectSender, AServiceThatNeverAnswersIsToldOnceAndHoldsNoClose) {
  peldor::testing::SilentListener silent;
  FakeClock clock;
  DeliveryChanges told;
  DirectConfiguration config;
  config.Server = "http://127.0.0.1:" + std::to_string(silent.port());
  config.Token = "tk";
  // Runs in real time and not on the fake clock: the final report in Close gives up although
  // nobody advances the clock. Kept short because the test waits it out four times.
  config.RequestTimeout = 100ms;
  config.clock = &clock;
  config.OnDeliveryChange = told.Callback();
  auto [sender, err] = NewDirectSender(config);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_FALSE(sender->SendMetric("a", 1, 100, "src", {}));
  for (int64_t failures = 1; failures <= 3; ++failures) {
    Tick(clock, 1s);
    ASSERT_TRUE(Eventually([&] { return sender->GetFailureCount() == failures; }));
  }
  sender->Close();  // its last report fails too
  // Three failed ticks and the failed final report make 4.
  EXPECT_EQ(sender->GetFailureCount(), 4);
  // The service never recovers, so the first failure stays the only change told.
  ASSERT_EQ(told.Changes().size(), 1u);
  EXPECT_TRUE(told.Changes()[0]);
}

// The owner closes the sender and then destroys it, which closes it again: the lines the failed
// final report put back are not reported a second time, so the service's shutdown waits out one
// request bound, not two.
TEST(MorrantDirectSender, ASecondCloseMakesNoSecondFinalReport) {
  peldor::testing::MorrantIngest ingest;
  ingest.SetSilent();
  FakeClock clock;  // never advanced: only the closes report
  DirectConfiguration config;
  config.Server = ingest.Url();
  config.Token = "tk";
  // Long enough for the stand-in to take every report in before the sender gives up on it.
  config.RequestTimeout = 1s;
  config.clock = &clock;
  auto [sender, err] = NewDirectSender(config);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_FALSE(sender->SendMetric("a", 1, 100, "src", {}));
  sender->Close();
  ASSERT_TRUE(ingest.WaitForReports(1));
  EXPECT_EQ(sender->GetFailureCount(), 1);
  sender->Close();
  // Destroying the sender closes it a third time, again without a report.
  sender.reset();
  EXPECT_EQ(ingest.Reports().size(), 1u);
}

// A start after a close makes the next close report again, with the lines kept since.
TEST(MorrantDirectSender, AfterAStartTheNextCloseReportsAgain) {
  peldor::testing::MorrantIngest ingest;
  ingest.SetStatus(503);
  FakeClock clock;
  auto sender = Direct(ingest.Url(), clock, 10, 10);
  ASSERT_FALSE(sender->SendMetric("a", 1, 100, "src", {}));
  // The final report gets a 503, so "a" stays in the buffer across the close.
  sender->Close();
  ASSERT_EQ(ingest.Reports().size(), 1u);
  ingest.SetStatus(202);
  sender->Start();
  // No tick comes between Start and Close, so the second report can only be this close's final
  // one.
  sender->Close();
  ASSERT_EQ(ingest.Reports().size(), 2u);
  EXPECT_EQ(ingest.Reports()[1].body, "\"a\" 1 100 source=\"src\"\n");
}

TEST(MorrantDirectSender, RefusesAnEmptyServerOrToken) {
  // Each pair leaves just one of the two values empty, so each check is tested on its own.
  for (auto [server, token] :
       std::vector<std::pair<std::string, std::string>>{{"", "tk"}, {"http://127.0.0.1:1", ""}}) {
    DirectConfiguration config;
    config.Server = server;
    config.Token = token;
    auto [sender, err] = NewDirectSender(config);
    EXPECT_TRUE(err) << server << " " << token;
    EXPECT_EQ(sender, nullptr);
  }
}

}  // namespace
}  // namespace peldor::base::morrant
