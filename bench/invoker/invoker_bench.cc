// The host provider's hot answer: an execute of 1,000 snapshots with 25 values each, decoded from
// its text into ExecuteResult by the invoker's response processor, beside base/json's generic
// parse of the same text (a Value tree, no records), in the same run. Prints decodes per second
// and bytes per second of every round of both, then min / median / max.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/json/encode.h"
#include "base/json/parse.h"
#include "statsprovider/execute_result.h"
#include "statsprovider/implementation/invoker/reqresphandlers/response.h"

namespace peldor::statsprovider::implementation::invoker::reqresphandlers {
namespace {

constexpr int kSnapshots = 1000;
constexpr int kValues = 25;
constexpr int kRounds = 7;
constexpr int kDecodesPerRound = 20;

std::string Answer() {
  ExecuteResult result;
  result.Query = "query-1";
  result.Timestamp = base::gofmt::ParseRFC3339("2026-12-13T18:37:29Z").value;
  for (int s = 0; s < kSnapshots; ++s) {
    Snapshot snapshot;
    snapshot.Resource.push_back(
        {"vm", "VM", "guid", "4210b8d0-7c3e-11ee-b962-" + std::to_string(100000000000 + s)});
    for (int v = 0; v < kValues; ++v) {
      snapshot.Values.push_back({1000 + v, (s * 37 + v * 11) % 10000 / 7.0, ""});
    }
    result.Snapshots.push_back(std::move(snapshot));
  }
  std::string out = base::json::Marshal(result).value;
  return R"({"jsonrpc":"2.0","id":"Peldor1.0","result":{"output":)" + out + "}}";
}

struct Stats {
  std::vector<double> perSecond;  // decodes per second, one per round
};

Stats Rounds(const std::function<bool()>& decode) {
  Stats stats;
  for (int r = 0; r < kRounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kDecodesPerRound; ++i) {
      if (!decode()) std::puts("decode failed");
    }
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stats.perSecond.push_back(kDecodesPerRound / s);
  }
  return stats;
}

void Print(const char* name, Stats stats, size_t bytes) {
  std::printf("%s\n", name);
  for (size_t r = 0; r < stats.perSecond.size(); ++r) {
    std::printf("  round %zu: %8.1f decodes/s %8.1f MB/s\n", r + 1, stats.perSecond[r],
                stats.perSecond[r] * static_cast<double>(bytes) / 1e6);
  }
  std::sort(stats.perSecond.begin(), stats.perSecond.end());
  const double min = stats.perSecond.front(), max = stats.perSecond.back(),
               median = stats.perSecond[stats.perSecond.size() / 2];
  const double mb = static_cast<double>(bytes) / 1e6;
  std::printf("  min / median / max: %.1f / %.1f / %.1f decodes/s, %.1f / %.1f / %.1f MB/s\n", min,
              median, max, min * mb, median * mb, max * mb);
}

}  // namespace
}  // namespace peldor::statsprovider::implementation::invoker::reqresphandlers

int main() {
  using namespace peldor::statsprovider::implementation::invoker::reqresphandlers;
  namespace json = peldor::base::json;
  // A resident service keeps its heap between answers; so does the benchmark.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 256 << 20);
  const ResponseBody body{Answer(), {}};
  const auto processor = NewDwixResponseProcessor();
  const json::ParseOptions options{
      .max_depth = 1000, .max_size = size_t{64} << 20, .first_value = true};
  std::printf("execute answer: %d snapshots x %d values, %zu bytes, %d rounds of %d decodes\n",
              kSnapshots, kValues, body.text.size(), kRounds, kDecodesPerRound);
  Print("response processor into ExecuteResult", Rounds([&] {
          peldor::statsprovider::ExecuteResult out;
          return !processor->Process(body, OutputOf(out)) &&
                 out.Snapshots.size() == static_cast<size_t>(kSnapshots);
        }),
        body.text.size());
  Print("base/json generic parse (reference)", Rounds([&] {
          auto [value, err] = json::Parse(body.text, options);
          return !err && value.IsObject();
        }),
        body.text.size());
  return 0;
}
