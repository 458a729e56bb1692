// The manager over the in-memory SQLite store of cache-only mode: the shared store suites, then
// what needs one store only: listeners' capacities, store failures, start-up failures, counter
// sets, the agent environment, validation on the manager's clock and many writers at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "acqspecmgr/sqlite_store_test_util.h"
#include "acqspecmgr/store_suite.h"
#include "acqspecmgr/sync_suite.h"
#include "base/errors/panic.h"
#include "testing/eventually.h"
#include "testing/log_lines.h"

namespace peldor::acqspecmgr::testutil {
namespace {

using peldor::testing::Eventually;
using peldor::testing::LineOf;
using peldor::testing::LinesOf;

// The store that the typed suites are given. Require has nothing to check, because the store lives
// in memory, and Data and Core hand out the same object, so what is written through one is read
// through the other.
struct SqliteStore {
  static void Require() {}
  std::shared_ptr<dataaccess::AcqSpecDataInterface> Data() { return core; }
  std::shared_ptr<dataaccess::CoreDataAccessInterface> Core() { return core; }
  std::shared_ptr<dataaccess::CoreDataAccessInterface> core = SqliteCore();
};

INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, ManagerOnStore, SqliteStore);
INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, SyncOnStore, SqliteStore);

TEST(ManagerEvents, AFullListenerDropsOnlyItsOwnEventsAndTheRecordsSaySo) {
  Harness h(SqliteCore());
  ASSERT_TRUE(h.Start());
  base::Chan<Event> small = h.Listen(1);
  base::Chan<Event> large = h.Listen(4);
  plogger::LogCapture log(Loggers());
  std::vector<dbs::DbID> ids;
  for (const char* host : {"h1", "h2", "h3"}) {
    dbs::AcqSpec spec = HostSpec(host);
    ids.push_back(h.MustAdd(spec));
  }
  const std::vector<Event> first = Drain(small);
  ASSERT_EQ(first.size(), 1u);
  // The event kept is the oldest one: a full channel refuses the newcomer and leaves what it
  // already holds.
  EXPECT_EQ(first[0].AcqSpec->Id, ids[0]);
  const std::vector<Event> second = Drain(large);
  ASSERT_EQ(second.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(second[i].AcqSpec->Id, ids[i]);

  const std::vector<std::string> records = LinesOf(log.Text(), "Issued NEW AcqSpec Event");
  ASSERT_EQ(records.size(), 3u) << log.Text();
  // Sent and dropped for each add. With capacities 1 and 4 the first event fits both channels,
  // giving 2 and 0. Nothing is drained before the third add, so the second and third events find
  // the small channel full and reach only the large one, giving 1 and 1.
  const int want[][2] = {{2, 0}, {1, 1}, {1, 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(Has(records[i], "\"sent\": " + std::to_string(want[i][0]))) << records[i];
    EXPECT_TRUE(Has(records[i], "\"dropped\": " + std::to_string(want[i][1]))) << records[i];
  }
}

TEST(ManagerEvents, AListenerOfCapacityZeroGetsAnEventOnlyWhileItWaits) {
  Harness h(SqliteCore());
  ASSERT_TRUE(h.Start());
  base::Chan<Event> listener = h.Listen(0);
  dbs::AcqSpec unseen = HostSpec("h0");
  h.MustAdd(unseen);
  // Nobody was in Recv when h0 was added, so its event was dropped and not kept for later.
  EXPECT_FALSE(listener.TryRecv());

  // Zero stands for nothing received yet, so the test relies on the store giving out no id of 0.
  // It is atomic because the reader thread writes it while this thread polls.
  std::atomic<dbs::DbID> received{0};
  std::thread reader([&] {
    base::RecvResult<Event> r = listener.Recv(base::Context::Background());
    if (r.ok()) received = r.item->AcqSpec->Id;
  });
  // Offers go on until one finds the reader waiting; those before it are dropped.
  int host = 1;
  ASSERT_TRUE(Eventually([&] {
    dbs::AcqSpec spec = HostSpec("h" + std::to_string(host++));
    h.MustAdd(spec);
    return received.load() != 0;
  }));
  reader.join();
  // The reader must have got one of the later specs; the event for h0 was gone before it began to
  // wait.
  EXPECT_NE(received.load(), unseen.Id);
}

TEST(ManagerEvents, AStoreThatCannotBeReadRegistersNoListener) {
  GatedSqlite store;
  Harness h(store.core);
  ASSERT_TRUE(h.Start());
  plogger::LogCapture log(Loggers());
  // Armed only after Start, which reads the specs itself and would panic. The failure has to hit
  // one call only, because the Listen further down reads the store again and must succeed.
  store.gate->Fail("GetAcqSpecs", base::Error::New("store down"));
  EventListener failed = h.manager->CreateEventChannel(10);
  // The result of a failed call is an empty channel handle and an empty snapshot; the reason is
  // found only in the log.
  EXPECT_FALSE(failed.Events);
  EXPECT_TRUE(failed.Snapshot.empty());
  EXPECT_TRUE(Has(LineOf(log.Text(), "Error retrieving acqSpecs."), "store down")) << log.Text();

  base::Chan<Event> joined = h.Listen();
  dbs::AcqSpec spec = HostSpec("h1");
  h.MustAdd(spec);
  EXPECT_EQ(Drain(joined).size(), 1u);
  // A channel left behind by the failed call, with its room for 10 events, would have taken this
  // event too and made the count 2.
  EXPECT_TRUE(Has(LineOf(log.Text(), "Issued NEW AcqSpec Event"), "\"sent\": 1")) << log.Text();
}

TEST(ManagerSync, AStoreThatCannotBeReadGivesItsErrorAndAnEmptyPage) {
  GatedSqlite store;
  Harness h(store.core);
  ASSERT_TRUE(h.Start());
  dbs::AcqSpec spec = InternalSpec("a");
  h.MustAdd(spec);
  plogger::LogCapture log(Loggers());
  store.gate->Fail("GetAcqSpecs", base::Error::New("store down"));
  // The upper bound is one past the spec's CreatedAt, so the spec lies inside the range asked for.
  auto [page, err] = h.sync->RetrieveInternalAcqSpecPaginated(-1, 0, 0, spec.CreatedAt + 1);
  EXPECT_EQ(base::ErrorString(err), "store down");
  EXPECT_TRUE(page.created.empty() && page.updated.empty());
  EXPECT_EQ(page.next, std::nullopt);
  EXPECT_TRUE(Has(LineOf(log.Text(), "Error retrieving acqSpecs."), "store down")) << log.Text();
  // The same arguments now find the spec, which shows that the empty page came from the store's
  // failure and not from the range.
  EXPECT_EQ(
      IdsOf(h.sync->RetrieveInternalAcqSpecPaginated(-1, 0, 0, spec.CreatedAt + 1).value.created),
      std::vector<dbs::DbID>{spec.Id});
}

TEST(ManagerStart, RefusesMissingPeersAndAnUnreadableStore) {
  GatedSqlite store;
  Harness h(store.core);
  Config noQp = h.MakeConfig();
  noQp.QpHandler = nullptr;
  // Start reports these failures by a panic and not by its result, so reaching the line after the
  // call is itself the failure.
  try {
    std::ignore = Start(noQp);
    ADD_FAILURE() << "Start without a query-predicate handler returned";
  } catch (const base::Panic& p) {
    EXPECT_EQ(p.Text(), "Error: Arguments cannot be nil, interface implementations cannot be nil");
  }

  // Kept in a variable so that the panic can be checked for carrying the store's error itself as
  // well as its text.
  const base::Error down = base::Error::New("store down");
  store.gate->Fail("GetAcqSpecs", down);
  try {
    std::ignore = Start(h.MakeConfig());
    ADD_FAILURE() << "Start over an unreadable store returned";
  } catch (const base::Panic& p) {
    EXPECT_EQ(p.Text(), "store down");
    EXPECT_EQ(p.Err(), down);
  }
}

TEST(ManagerStart, AContextEndedBeforeTheReplayGivesNoInterfaces) {
  Harness h(SqliteCore());
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  cancel();
  ASSERT_TRUE(h.Start(ctx)) << "with nothing to replay the start completes";
  // The second start needs a stored spec: cancellation is noticed during the replay, and with an
  // empty store the ended context went unnoticed above.
  dbs::AcqSpec spec = HostSpec("h1");
  h.MustAdd(spec);

  plogger::LogCapture log(Loggers());
  EXPECT_FALSE(h.Start(ctx));
  EXPECT_EQ(h.sync, nullptr);
  const std::string line = LineOf(log.Text(), "Received cancellation");
  EXPECT_TRUE(Has(line, "\"acqspecmgr\": \"Start\"")) << log.Text();
  EXPECT_FALSE(Has(log.Text(), "Successfully initialized AcqSpecManager"));
  // No handler call is on record after the second start, so the stored spec was not replayed
  // before the start gave up.
  EXPECT_TRUE(h.handler->Calls().empty());
}

TEST(ManagerCounters, ASpecAsksForItsCounterOrItsSetsCounters) {
  Harness h(SqliteCore());
  ASSERT_TRUE(h.Start());
  dbs::CounterSet set;
  set.Id = 3;
  // Two counters that differ in every field, so a mixed-up order or a lost field shows in the
  // comparison below.
  set.Counters = std::vector<dbs::AcqSpecCidMid>{{"cpu.usage", 0, false}, {"mem.usage", 7, true}};
  h.sets->sets.push_back(set);

  dbs::AcqSpec single = HostSpec("h1");
  single.Counters.Cidmid = {"disk.read", 4, true};
  EXPECT_EQ(h.manager->GetCidMids(single), std::vector{single.Counters.Cidmid});

  dbs::AcqSpec bySet = HostSpec("h1", "");
  bySet.Counters.CounterSet = 3;
  // The answer must be the set's whole list in the set's own order, since vectors compare element
  // by element.
  EXPECT_EQ(h.manager->GetCidMids(bySet), *set.Counters);

  plogger::LogCapture log(Loggers());
  dbs::AcqSpec missing = HostSpec("h1", "");
  missing.Id = 12;
  // Only set 3 exists. An unknown set gives an empty list and no error, and the log line names
  // both the set and the spec that asked for it.
  missing.Counters.CounterSet = 9;
  EXPECT_TRUE(h.manager->GetCidMids(missing).empty());
  const std::string line = LineOf(log.Text(), "No counters found for CounterSet");
  EXPECT_TRUE(Has(line, "\"CounterSetID\": 9")) << log.Text();
  EXPECT_TRUE(Has(line, "\"AcqSpecDbID\": 12")) << log.Text();
}

TEST(ManagerAgentEnvironment, AcceptsEverySpecAndMakesNoneInternal) {
  Harness h(SqliteCore(), "OrlakAgentPlatform");
  ASSERT_TRUE(h.Start());
  base::Chan<Event> listener = h.Listen();
  dbs::AcqSpec odd = HostSpec("h1");
  // The interval of 45, the CLUSTER resource and the memo with an internal tag are here to show
  // that none of them gets the spec refused or marked internal in this environment.
  odd.IntervalSecs = 45;
  odd.Resources = std::vector{Rsrc("CLUSTER", "c-1")};
  odd.Memo = "tuvora-qel-internal;agent";
  const dbs::DbID id = h.MustAdd(odd);
  EXPECT_FALSE(odd.Internal);
  const std::vector<Event> events = Drain(listener);
  // Add neither announces an internal spec nor passes it to the endpoint handler, so this event
  // and the create call below confirm the flag from the outside.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].AcqSpec->Id, id);
  EXPECT_EQ(h.handler->Ids("create"), std::vector<dbs::DbID>{id});
  EXPECT_FALSE(h.manager->RetrieveByDbID(id).value.Internal);
  EXPECT_TRUE(h.watched->Calls("_handleFcrRegistrations").empty());
}

TEST(ManagerValidation, ChecksOnTheManagersClockAndStoresNothingItRefuses) {
  Harness h(SqliteCore());
  ASSERT_TRUE(h.Start());
  // The metric may already have been raised by other tests in the process, so the checks compare
  // with this starting value.
  const double failedBefore = Metric(kInvalidDbsAcqSpecCountName);
  dbs::AcqSpec late = HostSpec("h1");
  // One second before the manager's present time, the nearest whole second that is already past.
  late.Expiration = Secs(h.clock) - 1;
  auto [noID, err] = h.manager->Add(late);
  EXPECT_EQ(noID, 0);
  EXPECT_EQ(err.Text(), "Invalid Expiration");
  ASSERT_NE(err.As<acqSpecError>(), nullptr);
  EXPECT_EQ(err.As<acqSpecError>()->Code, "Error: Bad input");
  // One refusal is counted once. Validation comes before the insert, so the store stays empty.
  EXPECT_EQ(Metric(kInvalidDbsAcqSpecCountName), failedBefore + 1);
  EXPECT_TRUE(h.manager->RetrieveAll().value.empty());

  // The fake clock lies years before the system's: only the manager's clock accepts this.
  dbs::AcqSpec onTime = HostSpec("h1");
  onTime.Expiration = Secs(h.clock) + 10;
  const dbs::DbID id = h.MustAdd(onTime);
  EXPECT_EQ(h.manager->RetrieveByDbID(id).value.Expiration, Secs(h.clock) + 10);

  // The record is otherwise the accepted one, so the missing id alone causes the refusal, which
  // raises the metric to 2 above its start.
  onTime.Id = 0;
  EXPECT_EQ(h.manager->Update(onTime).Text(), "AcqSpec ID cannot be empty for updating spec");
  EXPECT_EQ(Metric(kInvalidDbsAcqSpecCountName), failedBefore + 2);
  // The refused update returned before the step that tells the endpoint handler.
  EXPECT_TRUE(h.handler->Ids("update").empty());

  // The default spec is a template: it has an interval and an expiration counted from the
  // manager's clock, but no id and no resources yet.
  const dbs::AcqSpec base = h.manager->GetDefaultAcqSpec();
  EXPECT_EQ(base.IntervalSecs, 10);
  EXPECT_EQ(base.Expiration, Secs(h.clock) + defaultExprDuration);
  EXPECT_EQ(base.Id, 0);
  EXPECT_FALSE(base.Resources);
}

TEST(ManagerConcurrency, WritersAndListenersNeverDeadlockAndEveryEventArrives) {
  Harness h(SqliteCore());
  ASSERT_TRUE(h.Start());
  constexpr int kWriters = 8;
  constexpr int kRounds = 10;
  // Each round of a writer: add, update, delete: three events per listener.
  constexpr std::size_t kEvents = 3 * kWriters * kRounds;
  // Each channel has room for all 240 events, so none is dropped even if its reader does not run
  // until the writers are done.
  std::vector<base::Chan<Event>> listeners = {h.Listen(kEvents), h.Listen(kEvents)};
  // Generous: a reader that misses events ends here instead of hanging the test.
  auto [deadline, stop] = base::WithTimeout(base::Context::Background(), std::chrono::minutes(5));
  std::vector<std::thread> readers;
  // Sized before the threads start, so it never reallocates under them. Each reader changes only
  // its own element, and this thread reads them after the joins.
  std::vector<std::size_t> counts(listeners.size(), 0);
  for (std::size_t i = 0; i < listeners.size(); ++i) {
    readers.emplace_back([&, i] {
      // The count is tested first, so a reader that has its 240 events leaves without waiting for
      // another.
      while (counts[i] < kEvents && listeners[i].Recv(deadline).ok()) {
        ++counts[i];
      }
    });
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int r = 0; r < kRounds; ++r) {
        dbs::AcqSpec spec = HostSpec("h" + std::to_string(w), "c" + std::to_string(r));
        if (h.manager->Add(spec).err) ++failures;
        // Only the interval changes, not the resources, so the update sends a single MODIFIED
        // event and the sum of three per round holds.
        spec.IntervalSecs = 30;
        if (h.manager->Update(spec)) ++failures;
        if (h.manager->DeleteByDbID(spec.Id)) ++failures;
        // Registers a listener that nobody reads, to make registrations race with sends. It fills
        // after one event and its drops do not touch the two counted listeners.
        std::ignore = h.manager->CreateEventChannel(1);
      }
    });
  }
  for (std::thread& t : writers) t.join();
  for (std::thread& t : readers) t.join();
  // Cancelled only after the readers have ended, as an earlier stop would cut them short of their
  // events.
  stop();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(counts, (std::vector<std::size_t>{kEvents, kEvents}));
  EXPECT_TRUE(h.manager->RetrieveAll().value.empty());
}

}  // namespace
}  // namespace peldor::acqspecmgr::testutil
