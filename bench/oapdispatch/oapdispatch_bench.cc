// Agent-platform dispatch throughput: 100,000 "HOST" payloads posted to the dispatcher, whose two
// "HOST" workers write them to a loopback websocket sink, until the sink has every message
// (payloads per second), beside the same JSON lines written over one websocket connection of our
// client directly, measured in the same run. Both connections offer compression, as the
// dispatcher does by default. The difference is what the queue, the sender's stamping and
// hand-off, and the workers cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/http/websocket/websocket.h"
#include "oapdatadispatcher/oapdatadispatcher.h"
#include "oapdatadispatcher/payload.h"
#include "plogger/plogger.h"
#include "testing/ws_server.h"

namespace peldor::oapdatadispatcher {
namespace {

constexpr std::size_t kPayloads = 100000;

class FixedToken final : public inventory::agenthelper::AgentHelper {
 public:
  base::Result<std::string> GetKXQToken(const base::Context&) override { return {"bench", {}}; }
};

// One host's sample: ten values of one virtual machine.
std::shared_ptr<DataPayload> HostPayload(std::size_t i) {
  statsprovider::Snapshot s;
  s.Resource = {{"", "VM", "moid", "vm-" + std::to_string(i % 200)}};
  for (int c = 0; c < 10; ++c) {
    s.Values.push_back({.Value = 12.5 + static_cast<double>(c),
                        .CID = statsprovider::CID("cpu.usage." + std::to_string(c))});
  }
  auto p = std::make_shared<DataPayload>();
  p->Provider = pcommon::ResourceID{"", "HOST", "moid", "host-" + std::to_string(i % 10)};
  p->Appliance = p->Provider;
  p->Data = HostData{
      .Host = {std::move(s)},
      .Timestamp = base::gofmt::InZone(base::FromUnix(1700000000 + static_cast<int64_t>(i)), 0)};
  return p;
}

std::vector<std::shared_ptr<DataPayload>> MakePayloads() {
  std::vector<std::shared_ptr<DataPayload>> out;
  out.reserve(kPayloads);
  for (std::size_t i = 0; i < kPayloads; ++i) out.push_back(HostPayload(i));
  return out;
}

testing::WsServerOptions Sink() {
  testing::WsServerOptions options;
  options.echo_and_keep = false;
  return options;
}

void BM_Dispatcher(benchmark::State& state) {
  testing::WsServer sink(Sink());
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  auto [workerCtx, cancelWorkers] = base::WithCancel(base::Context::Background());
  Config config;
  config.Ctx = ctx;
  config.WorkerCtx = workerCtx;
  config.AgentHelper = std::make_shared<FixedToken>();
  config.ActionOnPanic = util::recoverable::OnPanicRecoverSilently;
  config.GatewayID = "gw";
  config.SddcID = "sddc";
  config.SltGUID = "slt";
  config.HostDataChannelSize = static_cast<int>(kPayloads);
  config.ObservabilityWSSWorkerCount = config.NaxtWSSWorkerCount = config.GwSpanWSSWorkerCount = 1;
  config.OrlakWebSocketBaseURL = sink.Url("");
  Handles handles = Start(config);
  std::size_t expected = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto payloads = MakePayloads();
    state.ResumeTiming();
    for (auto& p : payloads) {
      if (!handles.dispatcher->PostData(std::move(p))) state.SkipWithError("a payload was refused");
    }
    expected += kPayloads;
    if (!sink.WaitMessages(expected, std::chrono::minutes(5))) state.SkipWithError("messages lost");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPayloads));
  cancel();
  handles.join.Shutdown.Wait();
  cancelWorkers();
}

// The same JSON lines, stamped beforehand, written one message each over one connection.
void BM_OneConnection(benchmark::State& state) {
  testing::WsServer sink(Sink());
  base::http::WsDialOptions options;
  options.proxy_from_environment = false;
  options.header.Set("Authorization", "Bearer bench");
  auto [conn, response, err] = base::http::DialWebsocket(base::Context::Background(),
                                                         sink.Url("/ws/peldor/host-data"), options);
  if (err) {
    state.SkipWithError(err.Text().c_str());
    return;
  }
  std::size_t expected = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto payloads = MakePayloads();
    state.ResumeTiming();
    std::string line;
    for (auto& p : payloads) {
      p->GatewayID = "gw";
      p->SltID = "slt";
      p->SddcID = "sddc";
      line.clear();
      if (AppendPayloadJSON(line, *p)) state.SkipWithError("a payload did not write");
      line.push_back('\n');
      if (conn->WriteText(base::Context::Background(), line)) state.SkipWithError("write failed");
    }
    expected += kPayloads;
    if (!sink.WaitMessages(expected, std::chrono::minutes(5))) state.SkipWithError("messages lost");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPayloads));
  // The sink goes with the benchmark.
  std::ignore = conn->WriteClose(1000);
  std::ignore = conn->Close();
}

BENCHMARK(BM_Dispatcher)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_OneConnection)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);

}  // namespace
}  // namespace peldor::oapdatadispatcher

BENCHMARK_MAIN();
