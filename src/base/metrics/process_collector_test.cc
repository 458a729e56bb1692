/*
 * Tests the collector against the live process, against a fake proc directory with known numbers,
 * and against paths that do not exist. Values flattens the collected families into a map from name
 * to number, so a family left out shows up as a missing key or a smaller size.
 */
#include "base/metrics/process_collector.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

namespace peldor::base::metrics {
namespace {

std::map<std::string, double> Values(const Collector& c) {
  std::vector<MetricFamily> out;
  c.Collect(out);
  std::map<std::string, double> values;
  for (const MetricFamily& f : out) {
    const Metric& m = f.metrics.at(0);
    // Relies on each family holding one series whose value is a counter or a gauge.
    values[f.name] = m.counter ? *m.counter : *m.gauge;
  }
  return values;
}

TEST(ProcessCollectorTest, ReadsTheRunningProcess) {
  auto values = Values(*NewProcessCollector());
  // Checked before the lookups below, because operator[] on a map would quietly insert 0 for a
  // missing name.
  ASSERT_EQ(values.size(), 6u);
  EXPECT_GT(values["process_resident_memory_bytes"], 0);
  EXPECT_GE(values["process_virtual_memory_bytes"], values["process_resident_memory_bytes"]);
  // Assumes that standard input, output and error are open.
  EXPECT_GE(values["process_open_fds"], 3);
  EXPECT_GE(values["process_max_fds"], values["process_open_fds"]);
  EXPECT_GE(values["process_cpu_seconds_total"], 0);
  double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The boot time is in whole seconds, so the computed start gets a second of slack.
  EXPECT_LE(values["process_start_time_seconds"], now + 1);
  EXPECT_GT(values["process_start_time_seconds"], now - 24 * 3600);
}

TEST(ProcessCollectorTest, ComputesEachValueFromTheProcFiles) {
  auto dir = std::filesystem::path(testing::TempDir()) / "fakeproc";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "fd");
  // Each temporary stream closes at the end of its statement, so the files are complete before the
  // collector reads them. Descriptor 7 shows that entries are counted, not the highest number
  // taken.
  for (const char* fd : {"0", "1", "2", "7"}) std::ofstream(dir / "fd" / fd) << "";
  // A command name with blanks and a parenthesis, as a process may choose.
  std::ofstream(dir / "stat") << "42 (my (odd) cmd) S 1 42 42 0 -1 4194560 100 0 0 0 "
                                 "300 200 0 0 20 0 1 0 1000 8192000 50 18446744073709551615\n";
  std::ofstream(dir / "limits")
      << "Limit                     Soft Limit           Hard Limit           Units     \n"
         "Max open files            1024                 4096                 files     \n";
  std::ofstream(dir / "sysstat") << "cpu  1 2 3\nbtime 1700000000\n";
  auto c = NewProcessCollector(ProcessCollectorOpts{dir.string(), (dir / "sysstat").string()});
  auto values = Values(*c);
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double page = static_cast<double>(sysconf(_SC_PAGESIZE));
  // utime 300 plus stime 200; the tick rate comes from sysconf, so the expectation holds on
  // machines with other rates.
  EXPECT_DOUBLE_EQ(values["process_cpu_seconds_total"], 500 / ticks);
  EXPECT_DOUBLE_EQ(values["process_virtual_memory_bytes"], 8192000);
  EXPECT_DOUBLE_EQ(values["process_resident_memory_bytes"], 50 * page);
  EXPECT_DOUBLE_EQ(values["process_start_time_seconds"], 1700000000 + 1000 / ticks);
  EXPECT_DOUBLE_EQ(values["process_open_fds"], 4);
  EXPECT_DOUBLE_EQ(values["process_max_fds"], 1024);
}

TEST(ProcessCollectorTest, UnreadableSourcesAreLeftOut) {
  auto c = NewProcessCollector(ProcessCollectorOpts{"/nonexistent/proc", "/nonexistent/stat"});
  EXPECT_TRUE(Values(*c).empty());
  // The description does not depend on the files, so the names can be registered even when nothing
  // can be read.
  EXPECT_EQ(c->Describe().size(), 6u);
}

}  // namespace
}  // namespace peldor::base::metrics
