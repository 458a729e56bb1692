/*
 * Runs the Morrant push handler against a test proxy and a test ingestion service, and checks what
 * they receive and what is logged. The push task works on its own thread, so results are awaited
 * with WaitForLines or Eventually, or read after a call that joins the task, such as shutdown.
 * Retry and flush timing is driven by a fake clock where it matters. Log captures, servers and
 * clocks are declared before the handler that uses them, so the handler is destroyed first and its
 * destructor joins the push task while they still exist.
 */
#include "communicationmgr/morrant_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "communicationmgr/comm_mgr_error.h"
#include "communicationmgr/logger.h"
#include "plogger/log_capture.h"
#include "testing/closed_port.h"
#include "testing/eventually.h"
#include "testing/log_lines.h"
#include "testing/morrant_ingest.h"
#include "testing/morrant_proxy.h"

namespace peldor::communicationmgr {
namespace {

using peldor::testing::Eventually;
using namespace std::chrono_literals;

// The port is what selects the proxy sender, even when it is 0, which then fails as a
// configuration.
dbs::EndpointSpec ProxySpec(int port, const dbs::EndpointStatus& status) {
  dbs::EndpointSpec spec;
  spec.Id = 101;
  spec.Config.Uri = "127.0.0.1";
  spec.Config.Port = port;
  spec.Config.Name = "sink";
  spec.Config.DataFormat = dbs::PushDataFormatMorrant;
  spec.Config.Status = status;
  return spec;
}

// Leaves the port unset, which selects direct ingestion. Both kinds of credentials are filled in,
// so tests can show that the token alone is used and that neither reaches the log.
dbs::EndpointSpec DirectSpec(const std::string& url, const dbs::EndpointStatus& status) {
  dbs::EndpointSpec spec;
  spec.Id = 102;
  spec.Config.Uri = url;
  spec.Config.Name = "direct";
  spec.Config.AuthData =
      dbs::AuthSpec{dbs::BasicAuth{"user", "secret-password"}, std::string("secret-token")};
  spec.Config.DataFormat = dbs::PushDataFormatMorrant;
  spec.Config.Status = status;
  return spec;
}

// An empty `providerId` gives a blank "ProviderIDValue" tag, which the sender refuses; tests use
// that to provoke a formatting error.
CommonDataFormat Point(std::string cid, std::string providerId = "h9") {
  CommonDataFormat cdf;
  cdf.Metric.CID = std::move(cid);
  cdf.Metric.MID = 12;
  // Each level lists key, type, scheme and value, so the first becomes the tag "RsrcId.vm.VM.moid"
  // with the value "vm-3".
  cdf.Metric.ResourceIdentifier = {{"vm", "VM", "moid", "vm-3"}, {"disk", "DISK", "name", "d0"}};
  cdf.Metric.Timestamp = 1700000500;
  cdf.Metric.Val = 42;
  cdf.Metric.Provider = {"HOST", std::move(providerId), "moid"};
  return cdf;
}

// The points are shared and constant, as the queue passes on the pointer. An empty vector gives a
// batch that postData accepts without queueing it.
CommonDataBatch Batch(std::vector<CommonDataFormat> points) {
  return std::make_shared<const std::vector<CommonDataFormat>>(std::move(points));
}

std::shared_ptr<clientHandler> Start(dbs::EndpointSpec spec, MorrantSettings settings = {},
                                     std::string source = "sc1") {
  auto [handler, err] = startMorrantHandler(base::Context::Background(), std::move(source), "",
                                            std::move(spec), settings);
  EXPECT_FALSE(err) << err.Text();
  return handler;
}

// Settings that flush at once on the system clock.
MorrantSettings Quick() {
  // Only the flush intervals shrink, from 5 s and 1 s to 2 ms; the retry wait stays at 30 s.
  MorrantSettings settings;
  settings.mrProxyFlushInterval = 2ms;
  settings.mrDirectFlushInterval = 2ms;
  return settings;
}

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Sorts the tags by key, so the comparisons do not depend on the order in which View gives them.
std::map<std::string, std::string> TagMap(const morrantMetric& m) {
  std::map<std::string, std::string> out;
  for (const auto& tag : m.tags.View()) out[tag.key] = tag.value;
  return out;
}

TEST(ConvertToMorrantMetric, TagsInOrderOfWritingLaterWritesWin) {
  CommonDataFormat cdf = Point("mem.used");
  // The point's own tags are written last, so "other" replaces "mem.used" in the tag "Cid" while
  // the metric's name stays.
  cdf.Metric.Tag = {{"Cid", "other"}};
  morrantMetric m = convertToMorrantMetric(cdf, "sc1");
  EXPECT_EQ(m.name, "mem.used");
  EXPECT_EQ(m.value, 42);
  EXPECT_EQ(m.timeStamp, 1700000500);
  EXPECT_EQ(m.source, "sc1");
  EXPECT_EQ(TagMap(m), (std::map<std::string, std::string>{
                           {"Cid", "other"},
                           {"Mid", "12"},
                           {"ProviderType", "HOST"},
                           {"ProviderIDValue", "h9"},
                           {"RsrcId.vm.VM.moid", "vm-3"},
                           {"RsrcId.disk.DISK.name", "d0"},
                       }));

  // Key, type and scheme equal those of the first level, so both write the same tag and the later
  // "vm-4" wins.
  cdf.Metric.ResourceIdentifier.push_back({"vm", "VM", "moid", "vm-4"});
  EXPECT_EQ(TagMap(convertToMorrantMetric(cdf, "sc1"))["RsrcId.vm.VM.moid"], "vm-4");
}

TEST(MorrantHandler, SendsOneLinePerPointThroughTheProxy) {
  peldor::testing::MorrantProxy proxy;
  auto handler = Start(ProxySpec(proxy.Port(), dbs::EndpointStatusEnabled), Quick());
  CommonDataFormat cdf = Point("mem.used");
  cdf.Metric.Tag = {{"Cid", "other"}};
  ASSERT_TRUE(handler->postData(Batch({cdf})));
  ASSERT_TRUE(proxy.WaitForLines(1));
  const std::string line = proxy.Lines()[0];
  const std::string head = "\"mem.used\" 42 1700000500 source=\"sc1\"";
  ASSERT_TRUE(line.starts_with(head)) << line;
  std::vector<std::string> tags;
  // Cuts the rest of the line into tags. `at` stands on the space before a tag and `next` on the
  // space before the following one. In ` "a"="1" "b"="2"`, counted from 0, `at` is 0 and `next` is
  // 8, so the 7 characters from 1 on give `"a"="1"`. This works because no tag here contains a
  // space followed by a quote.
  for (std::size_t at = head.size(); at < line.size();) {
    const std::size_t next = line.find(" \"", at + 1);
    tags.push_back(line.substr(at + 1, (next == std::string::npos ? line.size() : next) - at - 1));
    at = next == std::string::npos ? line.size() : next;
  }
  // Sorted so that the check does not rely on the order of the tags in the line.
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(tags, (std::vector<std::string>{
                      "\"Cid\"=\"other\"",
                      "\"Mid\"=\"12\"",
                      "\"ProviderIDValue\"=\"h9\"",
                      "\"ProviderType\"=\"HOST\"",
                      "\"RsrcId.disk.DISK.name\"=\"d0\"",
                      "\"RsrcId.vm.VM.moid\"=\"vm-3\"",
                  }));
}

TEST(MorrantHandler, AProxyWrittenAsAUrlOrAsHostAndPortIsDialledAtItsHost) {
  peldor::testing::MorrantProxy proxy;
  // The port 1 in the second form must be ignored: the host is taken from the uri, the port from
  // the spec.
  for (const std::string& uri : {std::string("http://127.0.0.1"), std::string("127.0.0.1:1")}) {
    dbs::EndpointSpec spec = ProxySpec(proxy.Port(), dbs::EndpointStatusEnabled);
    spec.Config.Uri = uri;
    auto handler = Start(spec, Quick());
    // Both rounds share one proxy, so lines left by the first must not satisfy the wait of the
    // second.
    const std::size_t before = proxy.LineCount();
    ASSERT_TRUE(handler->postData(Batch({Point("cpu.usage")})));
    EXPECT_TRUE(proxy.WaitForLines(before + 1)) << uri;
    handler->shutdown();
  }
}

TEST(MorrantHandler, AnEmptySourceNameSendsTheHostName) {
  peldor::testing::MorrantProxy proxy;
  // The handler passes the empty source on unchanged; the host name is filled in behind
  // SendMetric.
  auto handler = Start(ProxySpec(proxy.Port(), dbs::EndpointStatusEnabled), Quick(), "");
  ASSERT_TRUE(handler->postData(Batch({Point("a"), Point("b")})));
  ASSERT_TRUE(proxy.WaitForLines(2));
  for (const std::string& line : proxy.Lines()) {
    EXPECT_NE(line.find("source=\"" + base::morrant::HostName() + "\""), std::string::npos);
  }
}

TEST(MorrantHandler, CreationFailsOnABadSenderConfiguration) {
  struct Case {
    const char* what;
    dbs::EndpointSpec spec;
    // Empty when the text of the cause is not compared; that there is a cause is checked for each
    // case.
    std::string cause;
  };
  dbs::EndpointSpec noToken = DirectSpec("http://127.0.0.1:1", dbs::EndpointStatusEnabled);
  noToken.Config.AuthData->AccessToken.reset();
  // Fails although disabled, because the sender is built before begin() looks at the status.
  dbs::EndpointSpec noAuthDisabled = DirectSpec("http://127.0.0.1:1", dbs::EndpointStatusDisabled);
  noAuthDisabled.Config.AuthData.reset();
  const std::vector<Case> cases = {
      {"port 0", ProxySpec(0, dbs::EndpointStatusEnabled), ""},
      {"no port, no token", noToken, "Missing AccessToken for direct ingestion configuration"},
      {"disabled, no auth data", noAuthDisabled,
       "Missing AccessToken for direct ingestion configuration"},
  };
  for (const Case& c : cases) {
    auto [handler, err] = startMorrantHandler(base::Context::Background(), "sc1", "", c.spec);
    EXPECT_EQ(handler, nullptr) << c.what;
    // The returned error is the manager's own, with a code; the sender's or the token check's
    // error is its cause.
    const commMgrError* cm = asCommMgrError(err);
    ASSERT_NE(cm, nullptr) << c.what;
    EXPECT_EQ(cm->code, MorrantConfigurationErr) << c.what;
    ASSERT_TRUE(cm->err) << c.what;
    if (!c.cause.empty()) {
      EXPECT_EQ(cm->err.Text(), c.cause) << c.what;
      EXPECT_EQ(err.Text(),
                "CommMgrError:Morrant configuration error; error:" + c.cause + "; args:map[]");
    }
  }
}

TEST(MorrantHandler, AFormattingErrorIsLoggedAndTheNextPointSent) {
  plogger::LogCapture log(Loggers());
  peldor::testing::MorrantProxy proxy;
  auto handler = Start(ProxySpec(proxy.Port(), dbs::EndpointStatusEnabled), Quick());
  // Both points travel in one batch: the refusal of "bad" must end neither the batch nor the push
  // task.
  ASSERT_TRUE(handler->postData(Batch({Point("bad", ""), Point("good")})));
  ASSERT_TRUE(proxy.WaitForLines(1));
  EXPECT_TRUE(proxy.Lines()[0].starts_with("\"good\" "));
  const std::string text = log.Text();
  EXPECT_EQ(Count(text, "Metric formatting error"), 1u);
  EXPECT_NE(text.find("\"Data\": {\"name\":\"bad\""), std::string::npos) << text;
  // A formatting error is not retried, since the same metric would be refused again.
  EXPECT_EQ(Count(text, "Network issue"), 0u);
}

TEST(MorrantHandler, AnUnreachableProxyIsRetriedElevenTimesThenTheMetricDropped) {
  plogger::LogCapture log(Loggers());
  base::FakeClock clock;
  MorrantSettings settings;
  settings.clock = &clock;
  // Room for one batch makes the push task's progress visible: with one batch being retried and
  // one queued, a third is refused.
  settings.mrChannelSize = 1;
  auto handler =
      Start(ProxySpec(peldor::testing::ClosedLoopbackPort(), dbs::EndpointStatusEnabled), settings);
  // Counts one record per failed attempt, the first attempt included.
  auto tries = [&] { return Count(log.Text(), "Network issue. retrying again"); };

  auto refused = [&] { return Count(log.Text(), "Metric formatting error"); };

  ASSERT_TRUE(handler->postData(Batch({Point("a")})));
  // Waits until the first batch has left the queue, as the next one would otherwise find it full.
  ASSERT_TRUE(Eventually([&] { return tries() == 1; }));
  // While the metric is retried nothing more is taken from the queue. The next batch's point is
  // refused at once when it is taken, which shows when the retries have ended.
  ASSERT_TRUE(handler->postData(Batch({Point("refused", "")})));
  EXPECT_FALSE(handler->postData(Batch({Point("c")})));

  // After the first try, retryCount runs from 0 to 10, which gives 11 retries and 12 tries in all.
  // Each needs its own 30 s step of the clock.
  for (std::size_t retry = 1; retry <= 11; ++retry) {
    EXPECT_EQ(refused(), 0u) << retry;
    // The retry ticker is created after the first failure is logged, so seeing that record does
    // not yet mean the ticker exists. Advancing before it does would lose the step.
    clock.BlockUntilPending(2);  // the retry ticker and the sender's flush ticker
    clock.Advance(30s);
    ASSERT_TRUE(Eventually([&] { return tries() == 1 + retry; }))
        << "retry " << retry << ", tries " << tries();
  }
  // Given up after 12 tries: the next batch is taken without the clock moving.
  ASSERT_TRUE(Eventually([&] { return refused() == 1; }));
  EXPECT_EQ(tries(), 12u);

  // The handler still works after giving up: the first try of "d" is the 13th. Its retry is then
  // waiting for a tick that does not come, which shutdown must interrupt by ending the push
  // context.
  ASSERT_TRUE(handler->postData(Batch({Point("d")})));
  ASSERT_TRUE(Eventually([&] { return tries() == 13; }));
  handler->shutdown();
  // Needs no waiting, because shutdown joins the push task before it returns. The first metric ran
  // out of retries and left no such record.
  EXPECT_EQ(Count(log.Text(), "Context cancelled, exiting morrant handler retry"), 1u);
}

TEST(MorrantHandler, DirectIngestionFailuresAreLoggedAndNeverRetried) {
  plogger::LogCapture log(Loggers());
  peldor::testing::MorrantIngest ingest;
  base::FakeClock clock;
  MorrantSettings settings;
  settings.clock = &clock;
  // The buffer holds one line and the clock stands still, so no flush empties it: "a" fits, "b"
  // and "c" are refused, which gives the two errors awaited below.
  settings.mrDirectMaxBufferSize = 1;
  auto handler = Start(DirectSpec(ingest.Url(), dbs::EndpointStatusEnabled), settings);
  ASSERT_TRUE(handler->postData(Batch({Point("a"), Point("b"), Point("c")})));
  ASSERT_TRUE(Eventually([&] { return Count(log.Text(), "Error sending data") == 2; }));
  const std::string text = log.Text();
  // The count is read from the sender after each refusal, so the second record says 2.
  EXPECT_NE(text.find("\"ErrCount\": 2"), std::string::npos) << text;
  // Retries are for proxy senders; a direct one drops the refused metric.
  EXPECT_EQ(Count(text, "Network issue"), 0u);

  handler->shutdown();  // delivers what the sender holds
  auto reports = ingest.Reports();
  ASSERT_EQ(reports.size(), 1u);
  // The token travels in the header, while the basic auth of the spec is not used.
  EXPECT_EQ(reports[0].header.Get("Authorization"), "Bearer secret-token");
  EXPECT_TRUE(reports[0].body.starts_with("\"a\" 42 1700000500 source=\"sc1\""));
  EXPECT_EQ(log.Text().find("secret-token"), std::string::npos);
  EXPECT_EQ(log.Text().find("secret-password"), std::string::npos);
}

TEST(MorrantHandler, DirectIngestionFailingAndBackIsLoggedOnceEachWay) {
  plogger::LogCapture log(Loggers());
  peldor::testing::MorrantIngest ingest;
  ingest.SetStatus(503);
  base::FakeClock clock;
  MorrantSettings settings;
  settings.clock = &clock;
  auto handler = Start(DirectSpec(ingest.Url(), dbs::EndpointStatusEnabled), settings);
  // Set after the sender was built with its callback. The callback reads the shared id when it
  // logs, so the records below must still name "102".
  handler->setClientID("102");
  ASSERT_TRUE(handler->postData(Batch({Point("a")})));
  // Flushes until `reports` have come, the first once the point has reached the sender.
  auto flushUntil = [&](std::size_t reports) {
    // The polling itself drives the flushes: each check that finds too few reports moves the clock
    // by 1 s, the default direct flush interval.
    return Eventually([&] {
      if (ingest.Reports().size() >= reports) return true;
      clock.Advance(1s);
      return false;
    });
  };
  // Three failed reports in a row, so that the single warning expected at the end shows that
  // repeats are not logged.
  for (std::size_t reports = 1; reports <= 3; ++reports) ASSERT_TRUE(flushUntil(reports));
  ingest.SetStatus(202);
  // A tick that waited behind the last failed report may have sent one more before the status
  // changed: the flushes go on until a report goes through.
  ASSERT_TRUE(Eventually([&] {
    if (Count(log.Text(), "delivering again") == 1) return true;
    clock.Advance(1s);
    return false;
  }));
  // The number of reports so far is not fixed, so it is taken here as the base for the next wait.
  const std::size_t delivered = ingest.Reports().size();
  ASSERT_TRUE(handler->postData(Batch({Point("b")})));
  ASSERT_TRUE(flushUntil(delivered + 1));
  // Ends the push task and closes the sender before the log is read for the final counts.
  handler->shutdown();

  const std::string text = log.Text();
  const std::string failing = testing::LineOf(text, "\tMorrant direct ingestion failing\t");
  EXPECT_NE(failing.find("WARN"), std::string::npos) << failing;
  EXPECT_NE(failing.find("the service answered 503"), std::string::npos) << failing;
  EXPECT_NE(failing.find(R"("ClientID": "102")"), std::string::npos) << failing;
  const std::string back = testing::LineOf(text, "\tMorrant direct ingestion delivering again\t");
  EXPECT_NE(back.find("INFO"), std::string::npos) << back;
  EXPECT_NE(back.find(R"("ClientID": "102")"), std::string::npos) << back;
  EXPECT_EQ(Count(text, "Morrant direct ingestion failing"), 1u) << text;
  EXPECT_EQ(Count(text, "Morrant direct ingestion delivering again"), 1u) << text;
  EXPECT_EQ(text.find("secret-token"), std::string::npos);
}

TEST(MorrantHandler, StatusChangesStartAndStopPushing) {
  plogger::LogCapture log(Loggers());
  peldor::testing::MorrantProxy proxy;
  dbs::EndpointSpec spec = ProxySpec(proxy.Port(), dbs::EndpointStatusDisabled);
  auto handler = Start(spec, Quick());
  EXPECT_FALSE(handler->isActive());
  EXPECT_FALSE(handler->postData(Batch({Point("a")})));
  // An empty batch is accepted before the queue is looked at, so it succeeds even while disabled,
  // when there is no queue.
  EXPECT_TRUE(handler->postData(Batch({})));
  // The tab that follows the message in the log keeps out the longer "exiting morrant handler
  // retry".
  auto exits = [&] { return Count(log.Text(), "Context cancelled, exiting morrant handler\t"); };

  spec.Config.Status = dbs::EndpointStatusEnabled;
  // Going from disabled to enabled starts the closed sender again and creates a new queue and push
  // task.
  handler->updateClientSpec(spec);
  EXPECT_TRUE(handler->isActive());
  ASSERT_TRUE(handler->postData(Batch({Point("a")})));
  ASSERT_TRUE(proxy.WaitForLines(1));

  // Any status other than enabled stops pushing, so the invalid one acts like the disabled one.
  spec.Config.Status = dbs::EndpointStatusInvalid;
  handler->updateClientSpec(spec);
  EXPECT_FALSE(handler->isActive());
  EXPECT_FALSE(handler->postData(Batch({Point("b")})));
  // Read without waiting, because updateClientSpec joins the push task before it returns.
  EXPECT_EQ(exits(), 1u);  // the push task has ended

  spec.Config.Status = dbs::EndpointStatusEnabled;
  handler->updateClientSpec(spec);
  ASSERT_TRUE(handler->postData(Batch({Point("c")})));
  ASSERT_TRUE(proxy.WaitForLines(2));
  // The second line is "c", so "b", refused while pushing was stopped, was not kept for later.
  EXPECT_TRUE(proxy.Lines()[1].starts_with("\"c\" "));

  handler->shutdown();
  EXPECT_EQ(exits(), 2u);
  // Shutdown writes the disabled status into the handler's own spec, which is also what makes a
  // second shutdown return early.
  EXPECT_EQ(std::get<dbs::EndpointSpec>(handler->getClientSpec()).Config.Status,
            dbs::EndpointStatusDisabled);
  EXPECT_FALSE(handler->postData(Batch({Point("d")})));
  handler->shutdown();
  EXPECT_FALSE(handler->isActive());
  // Still 2, since the second shutdown found no push task to end.
  EXPECT_EQ(exits(), 2u);
}

TEST(MorrantHandler, AccessorsAndDeepCopy) {
  peldor::testing::MorrantIngest ingest;
  auto [handler, err] = startMorrantHandler(base::Context::Background(), "sc1", "owner",
                                            DirectSpec(ingest.Url(), dbs::EndpointStatusEnabled));
  ASSERT_FALSE(err);
  handler->setClientID("102");
  EXPECT_EQ(handler->getClientID(), "102");
  EXPECT_EQ(handler->getUsername(), "owner");
  auto copy = std::get<dbs::EndpointSpec>(handler->getClientSpec());
  // getClientSpec hands out a deep copy, so this change must not reach the token held by the
  // handler.
  copy.Config.AuthData->AccessToken = "changed";
  EXPECT_EQ(std::get<dbs::EndpointSpec>(handler->getClientSpec()).Config.AuthData->AccessToken,
            "secret-token");
}

TEST(MorrantHandler, TheEndOfTheParentContextEndsThePushTask) {
  plogger::LogCapture log(Loggers());
  peldor::testing::MorrantProxy proxy;
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  auto [handler, err] = startMorrantHandler(
      ctx, "sc1", "", ProxySpec(proxy.Port(), dbs::EndpointStatusEnabled), Quick());
  ASSERT_FALSE(err);
  // The push context is a child of this one, so cancelling it wakes the task from its wait on the
  // queue without shutdown or a status change.
  cancel();
  // Cancelling does not join the task, so the record has to be awaited.
  ASSERT_TRUE(Eventually(
      [&] { return Count(log.Text(), "Context cancelled, exiting morrant handler") == 1; }));
}

TEST(CommMgrError, TextHasCodeCauseAndSortedArguments) {
  // The arguments are given out of order and printed sorted by key. With an empty cause the
  // "error:" part is left out altogether, whereas empty arguments still print as "map[]".
  EXPECT_EQ(
      newCommMgrError(AlreadyExistingClientSpecErr, {}, {{"existingClientSpecID", "7"}, {"a", "b"}})
          .Text(),
      "CommMgrError:Already existing ClientSpec error; args:map[a:b existingClientSpecID:7]");
  base::Error cause = base::Error::New("Unsupported");
  base::Error err = newCommMgrError(SystemErr, cause);
  EXPECT_EQ(err.Text(), "CommMgrError:System error occurred; error:Unsupported; args:map[]");
  // The cause stays reachable through the wrapping error, not just as part of its text.
  EXPECT_TRUE(err.Is(cause));
  EXPECT_EQ(asCommMgrError(err)->code, SystemErr);
}

}  // namespace
}  // namespace peldor::communicationmgr
