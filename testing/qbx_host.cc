/*
 * Serves simulated hosts from one HTTP server, with a listener for each. A request is matched to
 * its host by the local address it came in on, recorded if asked, met with a script if the host
 * has one for it, and otherwise answered by the operation its body names. Tests can change
 * scripts, tokens and catalogues while requests run: hosts_mu guards the host tables, and each
 * host's own mu guards its changing state. Hosts are added but not removed, so a reference from
 * the tables stays good until QbxHosts is destroyed.
 */
#include "testing/qbx_host.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "base/http/server/server.h"
#include "base/json/write.h"
#include "base/sync/context.h"
#include "testing/qbx_host_state.h"
#include "testing/tls_ca.h"

namespace peldor::testing {
namespace qbx {
namespace {

using base::http::Request;
using base::http::ResponseWriter;

// An address with a colon is IPv6 and needs brackets in a URL, or its colons would run into the
// port's: "::1" becomes "[::1]".
std::string URLHost(const std::string& address) {
  return address.find(':') == std::string::npos ? address : "[" + address + "]";
}

// Counts a request of `host` as answered while it lives.
class Answering {
 public:
  explicit Answering(Host& host) : host_(host) {
    const int now = ++host_.answering;
    // A failed exchange reloads `peak`, so the loop stops once another thread has stored as much:
    // with now at 5 and a stored 3 that meanwhile turns into 6, the 6 stays.
    for (int peak = host_.peak_answering; now > peak;) {
      if (host_.peak_answering.compare_exchange_weak(peak, now)) break;
    }
  }
  ~Answering() { --host_.answering; }
  Answering(const Answering&) = delete;
  Answering& operator=(const Answering&) = delete;

 private:
  Host& host_;
};

}  // namespace

// The state of QbxHosts and the server's handler.
struct HostsState {
  explicit HostsState(QbxHostsOptions o)
      : options(o), clock(o.clock != nullptr ? *o.clock : base::SystemClock()) {}

  const QbxHostsOptions options;
  base::Clock& clock;
  std::unique_ptr<base::http::Server> server;

  mutable std::shared_mutex hosts_mu;
  std::unordered_map<std::string, std::shared_ptr<Host>> by_local;  // "127.0.0.1:40001"
  std::map<std::string, std::shared_ptr<Host>, std::less<>> by_id;
  // The order of adding, which by_id loses: it sorts "host-10" before "host-2".
  std::vector<std::string> order;

  std::mutex leaves_mu;
  std::map<std::string, IssuedCert> leaves;  // by address

  mutable std::mutex records_mu;
  std::vector<QbxRequest> records;

  std::shared_ptr<Host> ByLocal(const std::string& local) const {
    std::shared_lock lock(hosts_mu);
    auto it = by_local.find(local);
    return it == by_local.end() ? nullptr : it->second;
  }

  // Throws for an unknown id, so a mistyped host fails at once. The lock is dropped on return; the
  // reference outlasts it because no entry is erased.
  Host& ById(std::string_view id) const {
    std::shared_lock lock(hosts_mu);
    auto it = by_id.find(id);
    if (it == by_id.end()) throw std::invalid_argument("no simulated host " + std::string(id));
    return *it->second;
  }

  // The host's own answer to `request`.
  std::string Answer(Host& host, const Request& request, const Call& call,
                     const std::optional<RpcFailure>& unreadable) {
    // The order of the checks decides which failure a client sees: path, body, operation, then
    // token. An unknown operation is thus reported as such even when the token is wrong.
    if (request.method != "POST" || (request.path != "/stats" && request.path != "/api")) {
      return RpcFailureAnswer(
          call.id, {kNoSuchOperation, "no operation at " + request.method + " " + request.path});
    }
    if (unreadable) return RpcFailureAnswer(call.id, *unreadable);
    const Route* route = FindRoute(call.service, call.operation);
    if (route == nullptr || route->path != request.path) {
      return RpcFailureAnswer(call.id,
                              {kNoSuchOperation, "no operation \"" + call.operation + "\" of \"" +
                                                     call.service + "\" at " + request.path});
    }
    if (!host.Accepts(call)) return ApiFailureAnswer(call.id, TokenRefused());
    Outcome outcome = route->run(host, call, base::UnixSeconds(clock.Now()));
    if (auto* body = std::get_if<std::string>(&outcome)) return std::move(*body);
    if (auto* api = std::get_if<ApiFailure>(&outcome)) return ApiFailureAnswer(call.id, *api);
    return RpcFailureAnswer(call.id, std::get<RpcFailure>(outcome));
  }

  void Record(const Host& host, const Request& request) {
    std::lock_guard lock(records_mu);
    records.push_back({host.spec.id, request.method, request.path, request.header, request.body});
  }

  // Waits until Release, or until the request ends. Once the request counts as stalled, sends
  // the answer's header when asked to.
  void Stall(Host& host, const base::Context& ctx, ResponseWriter& w, bool send_header) {
    // `held` ends when `release` is called or when its parent `ctx` ends, so one wait covers both.
    auto [held, release] = base::WithCancel(ctx);
    std::int64_t key;
    {
      std::lock_guard lock(host.mu);
      // Each stall gets a new key, so the erase below removes this one only, and does nothing if
      // Release has already emptied the map.
      key = ++host.stalls_begun;
      host.stalls.emplace(key, release);
    }
    // Sent after the stall is in the map, so a client that sees the header knows the stall has
    // been registered.
    if (send_header) std::ignore = w.Flush();  // a client that left ends the stall anyway
    held.Wait();
    std::lock_guard lock(host.mu);
    host.stalls.erase(key);
  }

  void Serve(const base::Context& ctx, const Request& request, ResponseWriter& w) {
    std::shared_ptr<Host> host = ByLocal(request.local_address);
    if (!host) {
      w.WriteHeader(404);
      return;
    }
    if (options.record_requests) Record(*host, request);
    // Lives until Serve returns, so delayed and stalled requests count towards the peak as well.
    const Answering answering(*host);
    Call call;
    std::optional<RpcFailure> unreadable = ReadCall(request.body, call);
    std::optional<QbxAnswer> script = host->Take(call);
    w.header().Set("Content-Type", "application/json");
    if (script) {
      switch (script->kind) {
        case QbxAnswer::Kind::kApiError:
          std::ignore = w.Write(ApiFailureAnswer(call.id, {script->error_type, script->message_id,
                                                           script->default_message, script->args}));
          return;
        case QbxAnswer::Kind::kStatus:
          w.WriteHeader(script->status, script->reason);
          std::ignore = w.Write(script->body);  // the client may have gone
          return;
        case QbxAnswer::Kind::kRpcError:
          std::ignore = w.Write(RpcFailureAnswer(call.id, {script->code, script->default_message}));
          return;
        case QbxAnswer::Kind::kBody:
          std::ignore = w.Write(script->body);
          return;
        case QbxAnswer::Kind::kCutBody: {
          // The request is carried out in full and only its answer is cut. A cut_at past the end
          // sends the whole body, as substr clamps; without one, half is sent, 50 bytes of 101.
          // Flush comes before Abort so that the part is pushed out first.
          std::string body = Answer(*host, request, call, unreadable);
          std::ignore =
              w.Write(std::string_view(body).substr(0, script->cut_at.value_or(body.size() / 2)));
          std::ignore = w.Flush();
          w.Abort();
          return;
        }
        case QbxAnswer::Kind::kDelay: {
          // A delay or a stall only postpones: both leave the switch and go on to the ordinary
          // answer. The time is measured on `clock`, so a clock given in the options decides when
          // it is over.
          auto [waited, cancel] = base::WithTimeout(ctx, script->delay, clock);
          waited.Wait();
          cancel();
          break;
        }
        case QbxAnswer::Kind::kStall:
          Stall(*host, ctx, w, script->after_header);
          break;
      }
      if (ctx.IsDone()) return;
    }
    // Comes on top of a scripted delay: 2 seconds from the script and 3 here hold an execute for
    // 5.
    if (host->spec.execute_delay > base::Duration::zero() && call.service == kQueriesService &&
        call.operation == "execute") {
      auto [waited, cancel] = base::WithTimeout(ctx, host->spec.execute_delay, clock);
      waited.Wait();
      cancel();
      if (ctx.IsDone()) return;
    }
    std::ignore = w.Write(Answer(*host, request, call, unreadable));  // the client may have gone
  }
};

}  // namespace qbx

struct QbxHosts::State : qbx::HostsState {
  using HostsState::HostsState;
};

QbxHosts::QbxHosts(QbxHostsOptions options) : state_(std::make_shared<State>(options)) {
  base::http::ServerConfig config;
  // A shared_ptr in the handlers would form a cycle, state to server to handler to state, and keep
  // all of them alive.
  State* state = state_.get();  // outlives the server, which ends first
  config.handler = [state](const base::Context& ctx, const base::http::Request& request,
                           base::http::ResponseWriter& w) { state->Serve(ctx, request, w); };
  config.handler_may_block = false;
  // Judges by host, not by operation: one holding script or an execute delay marks every request
  // of that host as able to block. `holding` is read here without the host's mu.
  config.request_may_block = [state](const base::http::Request& request) {
    std::shared_ptr<qbx::Host> host = state->ByLocal(request.local_address);
    return host && (host->holding.load() > 0 || host->spec.execute_delay > base::Duration::zero());
  };
  config.io_threads = options.io_threads;
  config.handler_threads = options.held_requests;
  state_->server = base::http::NewServer(std::move(config));
}

QbxHosts::~QbxHosts() {
  // Shutting down ends the contexts of stalled and delayed requests, which then return.
  state_->server.reset();
}

base::Result<int> QbxHosts::Add(QbxHostSpec spec) {
  State& s = *state_;
  {
    // Turns a known id away before a certificate is issued or a port opened. The block ends the
    // shared lock, which this thread must give up before it takes the exclusive one below.
    std::shared_lock lock(s.hosts_mu);
    if (s.by_id.contains(spec.id)) {
      return {0, base::Error::New("a simulated host " + spec.id + " is served already")};
    }
  }
  base::http::ListenerConfig listener;
  listener.host = spec.address;
  listener.port = spec.port;
  if (s.options.ca != nullptr) {
    std::lock_guard lock(s.leaves_mu);
    auto it = s.leaves.find(spec.address);
    if (it == s.leaves.end()) {
      it = s.leaves.emplace(spec.address, s.options.ca->Issue({.hosts = {spec.address}})).first;
    }
    listener.tls = base::http::TlsSettings{it->second.cert_path, it->second.key_path, ""};
  }
  auto host = std::make_shared<qbx::Host>(std::move(spec));
  // Replaces a null catalogue with an empty one, as the methods below dereference it without a
  // check.
  host->catalogue = host->spec.catalogue ? host->spec.catalogue : QbxCatalogue::Of({});
  host->token = host->spec.token;
  listener.on_open_connections = [host](int open) {
    host->open = open;
    if (open > host->peak) host->peak = open;
  };
  auto [bound, err] = s.server->Listen(listener);
  if (err) return {0, err};
  // A requested port of 0 gives way to the one bound. Port, address and URL are read without the
  // host's mu, so they must be final before the host enters the tables.
  host->spec.port = bound.port;
  host->url = std::string(s.options.ca != nullptr ? "https" : "http") + "://" +
              qbx::URLHost(host->spec.address) + ":" + std::to_string(bound.port);
  std::unique_lock lock(s.hosts_mu);
  if (!s.by_id.emplace(host->spec.id, host).second) {
    return {0, base::Error::New("a simulated host " + host->spec.id + " is served already")};
  }
  s.by_local.emplace(bound.address, host);
  s.order.push_back(host->spec.id);
  return {bound.port, {}};
}

std::vector<std::string> QbxHosts::Hosts() const {
  std::shared_lock lock(state_->hosts_mu);
  return state_->order;
}

std::string QbxHosts::StatsUrl(std::string_view host) const {
  return state_->ById(host).url + "/stats";
}

std::string QbxHosts::ApiUrl(std::string_view host) const {
  return state_->ById(host).url + "/api";
}

int QbxHosts::Port(std::string_view host) const { return state_->ById(host).spec.port; }

std::string QbxHosts::Address(std::string_view host) const {
  return state_->ById(host).spec.address;
}

void QbxHosts::SetToken(std::string_view host, std::optional<std::string> token) {
  qbx::Host& h = state_->ById(host);
  std::lock_guard lock(h.mu);
  h.token = std::move(token);
}

void QbxHosts::Script(std::string_view host, QbxAnswer answer) {
  qbx::Host& h = state_->ById(host);
  std::lock_guard lock(h.mu);
  if (qbx::Holds(answer)) ++h.holding;
  h.scripts.push_back(std::move(answer));
}

// Drops only scripts still queued; a request already stalled goes on waiting for Release.
void QbxHosts::ClearScripts(std::string_view host) {
  qbx::Host& h = state_->ById(host);
  std::lock_guard lock(h.mu);
  for (const QbxAnswer& a : h.scripts) {
    if (qbx::Holds(a)) --h.holding;
  }
  h.scripts.clear();
}

void QbxHosts::Release(std::string_view host) {
  qbx::Host& h = state_->ById(host);
  std::map<std::int64_t, base::CancelFunc> stalls;
  {
    std::lock_guard lock(h.mu);
    // Taking the map empties it, so Stalled is 0 at once. The cancels run without the lock,
    // because each request they wake needs it to erase its key.
    stalls.swap(h.stalls);
  }
  for (auto& [key, release] : stalls) release();
}

int QbxHosts::Stalled(std::string_view host) const {
  qbx::Host& h = state_->ById(host);
  std::lock_guard lock(h.mu);
  return static_cast<int>(h.stalls.size());
}

void QbxHosts::RegisterCounter(std::string_view host, QbxCounter counter) {
  qbx::Host& h = state_->ById(host);
  std::lock_guard lock(h.mu);
  // Hosts can share one const catalogue, so a change makes a new one and swaps this host's
  // pointer; the others keep theirs.
  h.catalogue = h.catalogue->Registered(std::move(counter));
}

bool QbxHosts::WithdrawCounter(std::string_view host, std::string_view id) {
  qbx::Host& h = state_->ById(host);
  std::lock_guard lock(h.mu);
  auto next = h.catalogue->Withdrawn(id);
  if (!next) return false;
  h.catalogue = std::move(next);
  return true;
}

std::int64_t QbxHosts::LastUpdated(std::string_view host) const {
  qbx::Host& h = state_->ById(host);
  std::lock_guard lock(h.mu);
  return h.catalogue->last_updated();
}

std::vector<QbxClientProfile> QbxHosts::ClientProfiles(std::string_view host) const {
  qbx::Host& h = state_->ById(host);
  std::lock_guard lock(h.mu);
  return h.profiles.all();
}

std::string QbxHosts::AddClientProfile(std::string_view host, QbxClientProfile profile) {
  qbx::Host& h = state_->ById(host);
  std::lock_guard lock(h.mu);
  return h.profiles.Add(std::move(profile));
}

std::vector<std::string> QbxHosts::Queries(std::string_view host) const {
  qbx::Host& h = state_->ById(host);
  std::lock_guard lock(h.mu);
  // Expired queries are dropped when someone asks, by the same clock the operations run on, so the
  // list holds only live ones.
  h.DropExpired(base::UnixSeconds(state_->clock.Now()));
  std::vector<std::string> ids;
  for (const auto& [number, query] : h.queries) ids.push_back(query->id());
  return ids;
}

std::vector<QbxRequest> QbxHosts::Requests() const {
  std::lock_guard lock(state_->records_mu);
  return state_->records;
}

std::vector<QbxRequest> QbxHosts::Requests(std::string_view host) const {
  std::lock_guard lock(state_->records_mu);
  std::vector<QbxRequest> out;
  for (const QbxRequest& r : state_->records) {
    if (r.host == host) out.push_back(r);
  }
  return out;
}

void QbxHosts::ClearRequests() {
  std::lock_guard lock(state_->records_mu);
  state_->records.clear();
}

int QbxHosts::OpenConnections(std::string_view host) const { return state_->ById(host).open; }

int QbxHosts::PeakConnections(std::string_view host) const { return state_->ById(host).peak; }

// Counts requests inside Serve at one time, whereas PeakConnections counts open connections, busy
// or idle.
int QbxHosts::PeakRequests(std::string_view host) const {
  return state_->ById(host).peak_answering;
}

}  // namespace peldor::testing
