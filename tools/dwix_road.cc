/*
 * Sets up data acquisition on a list of hosts and keeps reading back the points it yields. RunRoad
 * checks its options and files, blocks the stop signals, opens a session, picks the counter sets
 * and creates two specs for each host; then it counts the newest points once per interval until a
 * signal arrives. Calls go through RoadClient, which renews a lost session. A refused spec or a
 * failed count is only reported, while any other failure ends the run.
 */
#include "tools/dwix_road.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/escape.h"
#include "base/json/parse.h"
#include "tools/dwix_client.h"
#include "tools/road_counter_sets.h"
#include "util/read_file.h"

namespace peldor::tools {
namespace {

constexpr std::string_view kUnauthenticated = "com.tuvora.dwix.std.errors.unauthenticated";
// 604800 seconds; a new spec expires this far ahead of the current clock.
constexpr int64_t kWeekSecs = 7 * 24 * 3600;

struct RoadOptions {
  std::string estateFile;
  std::string bearerFile;
  int interval = 10;
  std::string url;
};

int Usage(std::string_view problem) {
  std::fprintf(stderr,
               "peldor-dwix-call road: %.*s\n"
               "usage: peldor-dwix-call road --estate FILE --bearer FILE [--interval SECS] "
               "[--url URL]\n",
               static_cast<int>(problem.size()), problem.data());
  return 2;
}

int64_t NowSecs() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The quotes are part of the result, so callers splice it into JSON text without adding their own.
std::string Quoted(std::string_view text) {
  std::string out;
  base::json::AppendQuoted(out, text, false);
  return out;
}

// The ids of the estate file's hosts ("hosts":[{"id":...},...]).
base::Result<std::vector<std::string>> EstateHosts(const std::string& file) {
  auto [text, err] = util::ReadWholeFile(file);
  if (err) return {{}, err};
  auto [estate, perr] = base::json::Parse(text);
  if (perr) return {{}, base::Error::New(file + ": " + perr.Text())};
  std::vector<std::string> hosts;
  // A host without a string id is skipped. A missing list, an empty one and one with no usable id
  // all end in the "no hosts" error, so a successful result holds at least one id.
  if (const base::json::Value* list = estate.Find("hosts")) {
    for (const base::json::Value& host : list->items()) {
      const base::json::Value* id = host.Find("id");
      if (id != nullptr && id->IsString()) hosts.emplace_back(id->text());
    }
  }
  if (hosts.empty()) return {{}, base::Error::New(file + ": no hosts")};
  return {std::move(hosts), {}};
}

// The API as the road's one user calls it: a session opened with the bearer token, opened again
// when the service no longer knows it.
class RoadClient {
 public:
  RoadClient(const std::string& url, std::string bearer)
      : client_(url), bearer_(std::move(bearer)) {}

  base::Error OpenSession() { return client_.OpenSession(bearer_).err; }

  // A call's answer; an unauthenticated one opens a new session and calls once more.
  base::Result<DwixAnswer> Call(const std::string& service, const std::string& operation,
                                const std::string& input) {
    base::Result<DwixAnswer> answer = client_.Call(service, operation, input);
    if (answer.err || answer.value.error != kUnauthenticated) return answer;
    // There is one retry only: the second answer is returned whatever it says, so a service that
    // keeps refusing cannot cause a loop. The bearer token is kept for this reopening.
    if (base::Error err = OpenSession()) return {{}, err};
    return client_.Call(service, operation, input);
  }

 private:
  DwixClient client_;
  std::string bearer_;
};

// The ids of the host and the virtual-machine counter sets.
base::Result<RoadCounterSets> ReadCounterSets(RoadClient& client) {
  auto [answer, err] = client.Call("com.tuvora.peldor.counter_sets", "list", "{}");
  if (err) return {{}, err};
  if (!answer.error.empty()) return {{}, base::Error::New(answer.error + " " + answer.json)};
  auto [sets, perr] = base::json::Parse(answer.json);
  if (perr) return {{}, base::Error::New("counter sets: " + perr.Text())};
  return ChooseRoadCounterSets(sets);
}

// Creates the two specs of `host`; a refusal is reported and not repeated.
void CreateSpecs(RoadClient& client, const RoadCounterSets& sets, const std::string& host,
                 int interval) {
  const std::string hostResource =
      R"({"type":"HOST","id_value":)" + Quoted(host) + R"(,"scheme":"moid","predicate":"EQUAL"})";
  const std::string vms = R"({"type":"VM","id_value":"","scheme":"moid","predicate":"ALL"})";
  // Closes the resources array, the spec and the outer object that the input below opens. An
  // interval of 10 gives ],"interval":10 followed by the expiration.
  const std::string tail = R"(],"interval":)" + std::to_string(interval) + R"(,"expiration":)" +
                           std::to_string(NowSecs() + kWeekSecs) + "}}";
  // The first spec takes the host set from the host alone. The second takes the virtual-machine
  // set and lists the host together with an entry for VMs, whose empty id goes with the predicate
  // ALL.
  const std::pair<const std::string*, std::string> specs[] = {{&sets.host, hostResource},
                                                              {&sets.vm, hostResource + "," + vms}};
  for (const auto& [setId, resources] : specs) {
    const std::string input = R"({"acq_spec":{"counters":{"set_id":)" + Quoted(*setId) +
                              R"(},"resources":[)" + resources + tail;
    auto [answer, err] = client.Call("com.tuvora.peldor.acq_specs", "create", input);
    if (err || !answer.error.empty()) {
      std::fprintf(stderr, "peldor-dwix-call road: spec of set %s on %s not created: %s\n",
                   setId->c_str(), host.c_str(), err ? err.Text().c_str() : answer.json.c_str());
    } else {
      std::printf("spec %s: set %s on %s\n", answer.json.c_str(), setId->c_str(), host.c_str());
    }
  }
  std::fflush(stdout);
}

// The points stored in [start, end), every page read.
base::Result<int64_t> CountPoints(RoadClient& client, int64_t start, int64_t end) {
  int64_t count = 0;
  std::optional<std::string> page;
  // The first request has no page; each later one repeats the same range with the token from the
  // answer before. Pages of 100, 100 and 30 points give 230. A failure on a later page drops the
  // partial count.
  do {
    std::string filter =
        R"({"filter":{"start":)" + std::to_string(start) + R"(,"end":)" + std::to_string(end);
    if (page) filter += R"(,"page":)" + Quoted(*page);
    auto [answer, err] = client.Call("com.tuvora.peldor.data", "query_data_points", filter + "}}");
    if (err) return {0, err};
    if (!answer.error.empty()) return {0, base::Error::New(answer.error + " " + answer.json)};
    auto [result, perr] = base::json::Parse(answer.json);
    if (perr) return {0, base::Error::New("data points: " + perr.Text())};
    if (const base::json::Value* points = result.Find("data_points")) {
      count += static_cast<int64_t>(points->items().size());
    }
    const base::json::Value* next = result.Find("next");
    // Cleared first, so an answer without a next token ends the loop. The token is copied because
    // the parsed answer goes away with this pass.
    page.reset();
    if (next != nullptr && next->IsString()) page = std::string(next->text());
  } while (page);
  return {count, {}};
}

std::optional<RoadOptions> Parse(int argc, char** argv, std::string& problem) {
  RoadOptions o;
  o.url = DefaultApiUrl();
  // argv[0] is the word road, so options start at 1. Each one takes a value: a last argument
  // standing alone is reported as lacking one, even if its name is unknown. A repeated option
  // keeps its last value.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) {
      problem = std::string(arg) + " needs a value";
      return std::nullopt;
    }
    const std::string value = argv[++i];
    if (arg == "--estate") {
      o.estateFile = value;
    } else if (arg == "--bearer") {
      o.bearerFile = value;
    } else if (arg == "--url") {
      o.url = value;
    } else if (arg == "--interval") {
      // Text without a leading number gives 0, which the check below refuses.
      o.interval = std::atoi(value.c_str());
    } else {
      problem = "unknown option " + std::string(arg);
      return std::nullopt;
    }
  }
  if (o.estateFile.empty() || o.bearerFile.empty()) {
    problem = "--estate and --bearer are required";
    return std::nullopt;
  }
  if (o.interval <= 0) {
    problem = "--interval must be a number of seconds above 0";
    return std::nullopt;
  }
  if (o.url.empty()) {
    problem = "--url is required when JRPC_PORT is not set";
    return std::nullopt;
  }
  return o;
}

}  // namespace

int RunRoad(int argc, char** argv) {
  std::string problem;
  std::optional<RoadOptions> o = Parse(argc, argv, problem);
  if (!o) return Usage(problem);
  auto [hosts, herr] = EstateHosts(o->estateFile);
  if (herr) return Usage(herr.Text());
  auto [bearer, berr] = util::ReadWholeFile(o->bearerFile);
  if (berr) return Usage("the bearer token cannot be read: " + berr.Text());

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  // Blocked before the client exists, so that threads started later inherit the mask and the
  // signals stay pending for sigtimedwait. A Ctrl-C during setup is therefore acted on at the
  // first wait, after the specs have been tried.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  RoadClient client(o->url, std::move(bearer));
  if (base::Error err = client.OpenSession()) {
    std::fprintf(stderr, "peldor-dwix-call road: no session: %s\n", err.Text().c_str());
    return 1;
  }
  auto [sets, serr] = ReadCounterSets(client);
  if (serr) {
    std::fprintf(stderr, "peldor-dwix-call road: %s\n", serr.Text().c_str());
    return 1;
  }
  for (const std::string& host : hosts) CreateSpecs(client, sets, host, o->interval);

  int64_t total = 0;
  const timespec wait{o->interval, 0};
  // A timeout returns -1 and runs the body; SIGINT or SIGTERM returns its positive number and ends
  // the loop without waiting out the interval.
  while (sigtimedwait(&stop, nullptr, &wait) < 0) {
    const int64_t end = NowSecs();
    // With an interval of 10 and the clock at 1000 this counts points from 990 up to but not
    // including 1000.
    auto [count, err] = CountPoints(client, end - o->interval, end);
    if (err) {
      std::fprintf(stderr, "peldor-dwix-call road: points not read: %s\n", err.Text().c_str());
      continue;
    }
    total += count;
    std::printf("points in the last %d s: %lld (%lld read so far)\n", o->interval,
                static_cast<long long>(count), static_cast<long long>(total));
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace peldor::tools
