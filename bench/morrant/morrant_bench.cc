// Push throughput: 100,000 points posted in batches of 1,000 to a Morrant push handler whose
// proxy is a loopback TCP sink, until the sink has every line (points per second), beside the
// same lines formatted by a plain loop and written to the same sink over one socket in
// 4096-byte pieces, measured in the same run. The difference is what the handler's queue,
// conversion, tag set, line escaping and sender buffer cost.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../push_batches.h"
#include "communicationmgr/morrant_handler.h"
#include "testing/morrant_proxy.h"

namespace peldor::communicationmgr {
namespace {

constexpr int kBatches = 100;
constexpr int kPerBatch = 1000;
constexpr std::size_t kPoints = kBatches * kPerBatch;

void WaitForLines(const testing::MorrantProxy& sink, std::size_t n) {
  while (sink.LineCount() < n) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void BM_Handler(benchmark::State& state) {
  testing::MorrantProxy sink(false);
  MorrantSettings settings;
  settings.mrProxyFlushInterval = std::chrono::milliseconds(1);
  dbs::EndpointSpec spec;
  spec.Config.Uri = "127.0.0.1";
  spec.Config.Port = sink.Port();
  spec.Config.DataFormat = dbs::PushDataFormatMorrant;
  spec.Config.Status = dbs::EndpointStatusEnabled;
  auto [handler, err] = startMorrantHandler(base::Context::Background(), "sc1", "", spec, settings);
  if (err) {
    state.SkipWithError(err.Text().c_str());
    return;
  }
  const auto batches = bench::MakePushBatches(kBatches, kPerBatch);
  std::size_t expected = 0;
  for (auto _ : state) {
    for (const CommonDataBatch& batch : batches) {
      if (!handler->postData(batch)) state.SkipWithError("the handler's queue is full");
    }
    expected += kPoints;
    WaitForLines(sink, expected);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPoints);
  handler->shutdown();
}

int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The same lines, written with snprintf and sent in 4096-byte pieces.
void BM_PlainLoop(benchmark::State& state) {
  testing::MorrantProxy sink(false);
  const int fd = Connect(sink.Port());
  if (fd < 0) {
    state.SkipWithError("cannot connect to the sink");
    return;
  }
  const auto batches = bench::MakePushBatches(kBatches, kPerBatch);
  std::size_t expected = 0;
  std::string buffer;
  char line[512];
  for (auto _ : state) {
    for (const CommonDataBatch& batch : batches) {
      for (const CommonDataFormat& cdf : *batch) {
        const CommonDataPoint& p = cdf.Metric;
        const auto& r = p.ResourceIdentifier[0];
        const int n = std::snprintf(
            line, sizeof line,
            "\"%s\" %g %lld source=\"sc1\" \"Cid\"=\"%s\" \"Mid\"=\"%lld\" "
            "\"ProviderType\"=\"%s\" \"ProviderIDValue\"=\"%s\" \"RsrcId.%s.%s.%s\"=\"%s\"\n",
            p.CID.c_str(), p.Val, static_cast<long long>(p.Timestamp), p.CID.c_str(),
            static_cast<long long>(p.MID), p.Provider.RsrcType.value.c_str(),
            p.Provider.IdValue.c_str(), r.Key.c_str(), r.Type.value.c_str(), r.Scheme.c_str(),
            r.IDValue.c_str());
        buffer.append(line, static_cast<std::size_t>(n));
        if (buffer.size() >= 4096) {
          if (!WriteAll(fd, buffer)) state.SkipWithError("write failed");
          buffer.clear();
        }
      }
    }
    if (!WriteAll(fd, buffer)) state.SkipWithError("write failed");
    buffer.clear();
    expected += kPoints;
    WaitForLines(sink, expected);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPoints);
  ::close(fd);
}

BENCHMARK(BM_Handler)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace
}  // namespace peldor::communicationmgr

BENCHMARK_MAIN();
