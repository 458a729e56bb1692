/*
 * These tests pin down the contract of the registry: which names, labels and settings it refuses,
 * how a refusal describes a duplicate, and what a gather returns. Registration hands back an error
 * that is truthy on refusal, so tests read success as a false error. Gathering gives families and
 * an error together, and the tests check both because one bad collector must not hide the rest.
 * Apart from the default registry test, a test builds its own registry or vector, so names can be
 * reused freely between tests. One test updates metrics from several threads during gathers and
 * then checks exact totals.
 */
#include "base/metrics/registry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "base/errors/panic.h"
#include "base/metrics/counter.h"
#include "base/metrics/gauge.h"
#include "base/metrics/summary.h"
#include "base/metrics/vec.h"

namespace peldor::base::metrics {
namespace {

// A metric name and whether registration should accept it.
struct NameCase {
  const char* name;
  bool valid;
};

class MetricNameTest : public testing::TestWithParam<NameCase> {};

// The lookup has to agree with the returned error: a refused collector must not stay behind under
// its name.
TEST_P(MetricNameTest, RegistrationChecksTheName) {
  Registry r;
  Error err = r.Register(std::make_shared<Counter>(Opts{GetParam().name, ""}));
  EXPECT_EQ(!err, GetParam().valid) << ErrorString(err);
  EXPECT_EQ(r.Lookup(GetParam().name).has_value(), GetParam().valid);
}

// A colon is accepted in any position here, while a leading digit, a blank, a dash and a dot are
// refused. The last name is well-formed UTF-8, which shows that letters outside ASCII are refused
// too.
INSTANTIATE_TEST_SUITE_P(Names, MetricNameTest,
                         testing::Values(NameCase{"a:b_c", true}, NameCase{"_x9", true},
                                         NameCase{":colon", true}, NameCase{"", false},
                                         NameCase{"bad name", false}, NameCase{"9lives", false},
                                         NameCase{"a-b", false}, NameCase{"a.b", false},
                                         NameCase{"caf\xc3\xa9", false}));

// The label names of a vector and whether registration should accept them together.
struct LabelCase {
  std::vector<std::string> labels;
  bool valid;
};

class LabelNameTest : public testing::TestWithParam<LabelCase> {};

// The constructor takes bad label names without complaint; the refusal comes from Register.
TEST_P(LabelNameTest, RegistrationChecksTheLabelNames) {
  Registry r;
  Error err = r.Register(std::make_shared<CounterVec>(Opts{"v", ""}, GetParam().labels));
  EXPECT_EQ(!err, GetParam().valid) << ErrorString(err);
}

// Unlike metric names, label names may not hold a colon, and a leading double underscore is
// refused. The name "le" is fine on a counter vector, since it clashes only with the label a
// histogram adds itself. A repeated name is refused even though it is valid on its own.
INSTANTIATE_TEST_SUITE_P(Labels, LabelNameTest,
                         testing::Values(LabelCase{{"code", "method"}, true},
                                         LabelCase{{"_x"}, true}, LabelCase{{"le"}, true},
                                         LabelCase{{"__reserved"}, false},
                                         LabelCase{{"a:b"}, false}, LabelCase{{"1a"}, false},
                                         LabelCase{{""}, false}, LabelCase{{"a", "a"}, false}));

// A histogram adds "le" to its buckets and a summary adds "quantile" to its samples, so a user
// label of that name would appear twice on one line.
TEST(RegistryTest, HistogramAndSummaryVectorsRefuseTheirOwnLabelNames) {
  Registry r;
  EXPECT_TRUE(r.Register(
      std::make_shared<HistogramVec>(HistogramOpts{"h", ""}, std::vector<std::string>{"le"})));
  EXPECT_TRUE(r.Register(std::make_shared<SummaryVec>(SummaryOpts{.name = "s", .help = ""},
                                                      std::vector<std::string>{"quantile"})));
  // The name "s" was refused just above, so success here also shows that a refused collector does
  // not occupy its name.
  EXPECT_FALSE(r.Register(std::make_shared<SummaryVec>(SummaryOpts{.name = "s", .help = ""},
                                                       std::vector<std::string>{"le"})));
}

TEST(RegistryTest, BadSettingsAreRefused) {
  Registry r;
  // The bounds 3, 1 are not in increasing order. The histogram can still be built, and the fault
  // surfaces at registration.
  EXPECT_TRUE(r.Register(std::make_shared<Histogram>(HistogramOpts{"h", "", {3, 1}})));
  EXPECT_FALSE(r.Lookup("h"));
}

// The error carries an AlreadyRegistered payload with the collector that holds the name, so a
// caller can go on with that one instead of its own.
TEST(RegistryTest, DuplicateOfTheSameKindNamesTheExistingCollector) {
  Registry r;
  auto first = std::make_shared<Counter>(Opts{"x:y", ""});
  ASSERT_FALSE(r.Register(first));
  Error err = r.Register(std::make_shared<Counter>(Opts{"x:y", ""}));
  ASSERT_TRUE(err);
  const AlreadyRegistered* dup = err.As<AlreadyRegistered>();
  ASSERT_NE(dup, nullptr);
  EXPECT_TRUE(dup->same_kind);
  EXPECT_EQ(dup->existing, first);
  EXPECT_EQ(dup->name, "x:y");
  // Counting through the returned pointer must show up in the first counter, which proves that
  // both are one object and not a copy.
  std::dynamic_pointer_cast<Counter>(dup->existing)->Inc();
  EXPECT_EQ(first->Value(), 1);
}

// With another kind under the name, the payload reports both types, and casting the existing
// collector to the requested class gives null.
TEST(RegistryTest, DuplicateOfAnotherKindTellsBothKinds) {
  Registry r;
  auto gauge = std::make_shared<Gauge>(Opts{"x", ""});
  ASSERT_FALSE(r.Register(gauge));
  Error err = r.Register(std::make_shared<Summary>(SummaryOpts{.name = "x", .help = ""}));
  const AlreadyRegistered* dup = err.As<AlreadyRegistered>();
  ASSERT_NE(dup, nullptr);
  EXPECT_FALSE(dup->same_kind);
  EXPECT_EQ(dup->existing_type, MetricType::kGauge);
  EXPECT_EQ(dup->requested_type, MetricType::kSummary);
  EXPECT_EQ(std::dynamic_pointer_cast<Summary>(dup->existing), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<Gauge>(dup->existing), gauge);
}

// Both are exposed with the type counter, yet they are different classes with different use, so
// same_kind must be false and tell the caller not to cast.
TEST(RegistryTest, AVectorAndAScalarOfOneNameAreDifferentKinds) {
  Registry r;
  ASSERT_FALSE(
      r.Register(std::make_shared<CounterVec>(Opts{"x", ""}, std::vector<std::string>{"code"})));
  Error err = r.Register(std::make_shared<Counter>(Opts{"x", ""}));
  ASSERT_NE(err.As<AlreadyRegistered>(), nullptr);
  EXPECT_FALSE(err.As<AlreadyRegistered>()->same_kind);
}

// Lookup gives the description as well as the collector; a gauge function counts as a gauge. The
// second Unregister returns false because the first already removed the entry.
TEST(RegistryTest, LookupTellsTheKindAndUnregisterFreesTheName) {
  Registry r;
  auto g = std::make_shared<GaugeFunc>(Opts{"f", "h"}, [] { return 1.0; });
  ASSERT_FALSE(r.Register(g));
  auto found = r.Lookup("f");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->desc.type, MetricType::kGauge);
  EXPECT_EQ(found->collector, g);
  EXPECT_FALSE(r.Lookup("g"));
  EXPECT_TRUE(r.Unregister(g));
  EXPECT_FALSE(r.Lookup("f"));
  EXPECT_FALSE(r.Unregister(g));
}

// Registration order and the order of creating series are both deliberately unsorted, so the
// expected order can come only from Gather.
TEST(RegistryTest, GatherSortsFamiliesByNameAndSeriesByLabels) {
  Registry r;
  auto vec = std::make_shared<CounterVec>(Opts{"b", ""}, std::vector<std::string>{"z", "a"});
  r.MustRegister(vec);
  r.MustRegister(std::make_shared<Gauge>(Opts{"c", ""}));
  r.MustRegister(std::make_shared<Counter>(Opts{"a", ""}));
  r.MustRegister(std::make_shared<CounterVec>(Opts{"unused", ""}, std::vector<std::string>{"k"}));
  // Values follow the declared label order z, a, so this series is z="2", a="y". In the output the
  // pairs are sorted by label name, which puts a first and makes the series order (x,1), (y,1),
  // (y,2).
  vec->WithLabelValues({"2", "y"})->Inc();
  vec->WithLabelValues({"1", "y"})->Add(3);
  vec->WithLabelValues({"1", "x"})->Inc();
  auto [families, err] = r.Gather();
  ASSERT_FALSE(err);
  ASSERT_EQ(families.size(), 3u);  // a vector without series is left out
  EXPECT_EQ(families[0].name, "a");
  EXPECT_EQ(families[1].name, "b");
  EXPECT_EQ(families[2].name, "c");
  const auto& series = families[1].metrics;
  ASSERT_EQ(series.size(), 3u);
  EXPECT_EQ(series[0].labels, (std::vector<LabelPair>{{"a", "x"}, {"z", "1"}}));
  EXPECT_EQ(series[1].labels, (std::vector<LabelPair>{{"a", "y"}, {"z", "1"}}));
  EXPECT_EQ(series[1].counter, 3);
  EXPECT_EQ(series[2].labels, (std::vector<LabelPair>{{"a", "y"}, {"z", "2"}}));
}

// The exception must be turned into an error that keeps its text, and the healthy gauge must still
// be delivered beside it.
TEST(RegistryTest, AThrowingGaugeFunctionIsAGatherErrorButOthersAreGathered) {
  Registry r;
  r.MustRegister(std::make_shared<GaugeFunc>(Opts{"bad", ""},
                                             []() -> double { throw std::runtime_error("boom"); }));
  r.MustRegister(std::make_shared<Gauge>(Opts{"good", ""}));
  auto [families, err] = r.Gather();
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("boom"), std::string::npos);
  ASSERT_EQ(families.size(), 1u);
  EXPECT_EQ(families[0].name, "good");
}

// The panic covers both a duplicate name and an invalid one.
TEST(RegistryTest, MustRegisterPanicsOnRefusal) {
  Registry r;
  r.MustRegister(std::make_shared<Counter>(Opts{"x", ""}));
  EXPECT_THROW(r.MustRegister(std::make_shared<Counter>(Opts{"x", ""})), Panic);
  EXPECT_THROW(r.MustRegister(std::make_shared<Counter>(Opts{"bad name", ""})), Panic);
}

// The same mistake has two outcomes: GetMetricWithLabelValues returns a null metric with an error,
// while WithLabelValues panics.
TEST(VecTest, WrongNumberOfLabelValuesIsAnErrorOrAPanic) {
  CounterVec vec(Opts{"v", ""}, {"a", "b"});
  std::string_view one[] = {"x"};
  auto [m, err] = vec.GetMetricWithLabelValues(one);
  EXPECT_TRUE(err);
  EXPECT_EQ(m, nullptr);
  EXPECT_THROW(vec.WithLabelValues({"x"}), Panic);
  // The number of values is right here; the panic comes from the byte 0xff, which cannot occur in
  // UTF-8.
  EXPECT_THROW(vec.WithLabelValues({"x", "\xff"}), Panic);
  // Equal label values must give the same series pointer, otherwise counts would be split over
  // several objects.
  EXPECT_EQ(vec.WithLabelValues({"x", "y"}), vec.WithLabelValues({"x", "y"}));
}

// Updates, creation of series and gathers run at the same time. Gathers in between need only
// succeed; exact numbers are checked after the threads have ended.
TEST(RegistryTest, GatherRunsWhileThreadsUpdateAndCreateSeries) {
  Registry r;
  auto counter = std::make_shared<Counter>(Opts{"c", ""});
  auto vec = std::make_shared<CounterVec>(Opts{"v", ""}, std::vector<std::string>{"k"});
  auto summary = std::make_shared<Summary>(SummaryOpts{.name = "s", .help = ""});
  auto histogram = std::make_shared<Histogram>(HistogramOpts{"h", ""});
  // The list type is spelled out because the four pointers have different types, from which a
  // plain braced list could not deduce one.
  for (std::shared_ptr<Collector> c :
       std::initializer_list<std::shared_ptr<Collector>>{counter, vec, summary, histogram}) {
    r.MustRegister(c);
  }
  constexpr int kThreads = 4;
  constexpr int kPerThread = 20000;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is captured by value since the loop changes it. The metrics are captured
      // by reference, which works because they outlive the threads.
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          counter->Inc();
          // The remainder runs over 0 to 6, so the threads compete to create the same seven
          // series.
          vec->WithLabelValues({std::to_string((t + i) % 7)})->Inc();
          summary->Observe(i);
          histogram->Observe(i * 0.001);
        }
      });
    }
    // The jthreads join when this block closes, so the gather after it sees the finished counts: 4
    // * 20000 = 80000.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(r.Gather().err);
  }
  auto [families, err] = r.Gather();
  ASSERT_FALSE(err);
  ASSERT_EQ(families.size(), 4u);
  constexpr double kTotal = kThreads * kPerThread;
  EXPECT_EQ(families[0].metrics[0].counter, kTotal);                  // c
  EXPECT_EQ(families[1].metrics[0].histogram->sample_count, kTotal);  // h
  EXPECT_EQ(families[2].metrics[0].summary->sample_count, kTotal);    // s
  double vec_total = 0;
  for (const Metric& m : families[3].metrics) vec_total += *m.counter;  // v
  EXPECT_EQ(families[3].metrics.size(), 7u);
  EXPECT_EQ(vec_total, kTotal);
}

// Uses the shared registry of the process, which must hold these metrics without any registration
// by the test.
TEST(DefaultRegistryTest, HoldsTheProcessMetrics) {
  auto [families, err] = DefaultRegistry().Gather();
  ASSERT_FALSE(err) << err.Text();
  for (const char* name : {"process_cpu_seconds_total", "process_resident_memory_bytes",
                           "process_virtual_memory_bytes", "process_open_fds", "process_max_fds",
                           "process_start_time_seconds"}) {
    EXPECT_TRUE(DefaultRegistry().Lookup(name)) << name;
    EXPECT_TRUE(std::any_of(families.begin(), families.end(), [&](const MetricFamily& f) {
      return f.name == name;
    })) << name;
  }
  // Repeated calls must return the same object, or collectors registered in one place would be
  // absent elsewhere.
  EXPECT_EQ(&DefaultRegistry(), &DefaultRegistry());
}

}  // namespace
}  // namespace peldor::base::metrics
