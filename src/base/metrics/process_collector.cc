/*
 * Produces the process metrics by reading the proc files afresh on every Collect; nothing but the
 * options is kept between gathers. The Family constants feed both Describe and Collect, so name,
 * help and type agree in the two. The small readers return nullopt when a source cannot be opened
 * or a number cannot be parsed, and Collect drops such values one by one, so a missing source does
 * not take the others with it.
 */
#include "base/metrics/process_collector.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace peldor::base::metrics {
namespace {

struct Family {
  const char* name;
  const char* help;
  MetricType type;
};

constexpr Family kCpu{"process_cpu_seconds_total",
                      "Total user and system CPU time spent in seconds.", MetricType::kCounter};
constexpr Family kResident{"process_resident_memory_bytes", "Resident memory size in bytes.",
                           MetricType::kGauge};
constexpr Family kVirtual{"process_virtual_memory_bytes", "Virtual memory size in bytes.",
                          MetricType::kGauge};
constexpr Family kOpenFds{"process_open_fds", "Number of open file descriptors.",
                          MetricType::kGauge};
constexpr Family kMaxFds{"process_max_fds", "Maximum number of open file descriptors.",
                         MetricType::kGauge};
constexpr Family kStartTime{"process_start_time_seconds",
                            "Start time of the process since unix epoch in seconds.",
                            MetricType::kGauge};
// Describe walks this list. A family that Collect adds must be here too, or Registry::Gather
// reports it as not described.
constexpr Family kAll[] = {kCpu, kResident, kVirtual, kOpenFds, kMaxFds, kStartTime};

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// from_chars ignores the locale and does not skip leading blanks, so the text must begin with the
// number; whatever follows the number is ignored.
std::optional<double> ToNumber(std::string_view text) {
  double v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p == text.data()) return std::nullopt;
  return v;
}

// The fields of /proc/<pid>/stat after the command name, which may itself hold blanks and
// parentheses; the first returned field is the state (field 3 of the file).
std::vector<std::string> StatFieldsAfterName(const std::string& stat) {
  std::vector<std::string> fields;
  // The last parenthesis ends the name, as only the state and numbers follow it: "42 (my (odd)
  // cmd) S 1" leaves " S 1". Searching for the first one would cut inside the name and shift every
  // index.
  auto close = stat.rfind(')');
  if (close == std::string::npos) return fields;
  std::istringstream in(stat.substr(close + 1));
  for (std::string f; in >> f;) fields.push_back(std::move(f));
  return fields;
}

std::optional<double> BootTimeSeconds(const std::string& system_stat) {
  auto text = ReadFile(system_stat);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("btime ")) return ToNumber(std::string_view(line).substr(6));
  }
  return std::nullopt;
}

std::optional<double> MaxOpenFiles(const std::string& limits_path) {
  auto text = ReadFile(limits_path);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("Max open files")) continue;
    // 14 is the length of "Max open files"; the first word after it is the soft limit.
    std::istringstream fields(line.substr(14));
    std::string soft;
    fields >> soft;
    // ToNumber would reject this word, and the metric would vanish instead of reading as infinity.
    if (soft == "unlimited") return std::numeric_limits<double>::infinity();
    return ToNumber(soft);
  }
  return std::nullopt;
}

std::optional<double> OpenFds(const std::string& fd_dir) {
  std::error_code ec;
  // The error_code overload turns a missing directory into nullopt instead of an exception. The
  // iterator skips "." and "..", so they are not counted.
  std::filesystem::directory_iterator it(fd_dir, ec);
  if (ec) return std::nullopt;
  double n = 0;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    ++n;
  }
  return n;
}

class ProcessCollector final : public Collector {
 public:
  explicit ProcessCollector(ProcessCollectorOpts opts) : opts_(std::move(opts)) {}

  std::vector<Desc> Describe() const override {
    std::vector<Desc> out;
    for (const Family& f : kAll) out.push_back(MakeDesc(Opts{f.name, f.help}, f.type));
    return out;
  }

  void Collect(std::vector<MetricFamily>& out) const override {
    auto add = [&](const Family& f, std::optional<double> v) {
      if (!v) return;
      Metric m;
      (f.type == MetricType::kCounter ? m.counter : m.gauge) = *v;
      out.push_back(SingleSeriesFamily(Opts{f.name, f.help}, f.type, std::move(m)));
    };
    // The stat file gives times in clock ticks and resident memory in pages, so both need the
    // system's units. At 100 ticks per second, a utime of 300 and an stime of 200 make 5 seconds.
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    const double page = static_cast<double>(sysconf(_SC_PAGESIZE));
    if (auto stat = ReadFile(opts_.proc_dir + "/stat")) {
      std::vector<std::string> f = StatFieldsAfterName(*stat);
      // Indexes of utime, stime, starttime, vsize and rss counted from the state field.
      if (f.size() > 21) {
        // The state is field 3 at index 0, so field n sits at index n - 3: utime is field 14, rss
        // is field 24. The size check covers index 21, the highest one used.
        auto utime = ToNumber(f[11]);
        auto stime = ToNumber(f[12]);
        // Both parts are required, since one alone would understate the total.
        if (utime && stime) add(kCpu, (*utime + *stime) / ticks);
        if (auto rss = ToNumber(f[21])) add(kResident, *rss * page);
        add(kVirtual, ToNumber(f[20]));
        auto boot = BootTimeSeconds(opts_.system_stat);
        auto start = ToNumber(f[19]);
        // starttime counts from boot. With a boot time of 1700000000, 1000 ticks at 100 per second
        // give 1700000010.
        if (boot && start) add(kStartTime, *boot + *start / ticks);
      }
    }
    add(kOpenFds, OpenFds(opts_.proc_dir + "/fd"));
    add(kMaxFds, MaxOpenFiles(opts_.proc_dir + "/limits"));
  }

 private:
  ProcessCollectorOpts opts_;
};

}  // namespace

std::shared_ptr<Collector> NewProcessCollector(ProcessCollectorOpts opts) {
  return std::make_shared<ProcessCollector>(std::move(opts));
}

}  // namespace peldor::base::metrics
