// Simulated QBX hosts: one object serves any number of them on the base::http engine, each host
// on a listener of its own (a port, or an address of 127.0.0.0/8), over TLS with a leaf from a
// testing::TestCa or over plain HTTP. It is the peer of the host provider's client in tests and
// the engine of the simulated fleet (tools/host_fleet.cc); an estate (qbx_estate.h) makes
// deterministic hosts for it.
//
// WIRE. A host serves POST "/stats" and "/api". Each body is one dwix JSON-RPC 2.0 request:
//   {"method":"invoke","params":{"input":{"STRUCTURE":{"operation-input":PAYLOAD}},
//    "serviceId":SERVICE,"ctx":{"appCtx":{"opId":TEXT},
//    "securityCtx":{"schemeId":"com.tuvora.dwix.std.security.oauth","accessToken":TOKEN}},
//    "operationId":OPERATION},"id":ID,"jsonrpc":"2.0"}
// Members may come in any order; none may be missing and no other may appear ("securityCtx"
// apart, see TOKENS). Every answer has status 200, the type "application/json" and one of
//   {"jsonrpc":"2.0","id":ID,"result":{"output":OUTPUT}}                    success
//   {"jsonrpc":"2.0","id":ID,"result":{"error":{"error_type":TYPE,
//     "messages":[{"id":MESSAGE_ID,"default_message":TEXT,"args":[TEXT,...]}]}}}   refused
//   {"jsonrpc":"2.0","id":ID,"error":{"code":CODE,"message":TEXT}}              not understood
// ID is the request's "id" as sent (null when the body could not be read). Requests are read
// with base/json's generic reader under the limits for outside input (depth 1000, 64 MiB) and
// answers are built as base/json values, never with the service's own codecs or records.
//
// JSON-RPC errors, never a success: -32700 the body is not JSON; -32600 the envelope is not the
// form above; -32601 no such operation (another method than POST, another path, an unknown
// service, an operation the service has not, or a service asked at the wrong path); -32602 the
// input is not the operation's tagged form below.
//
// OPERATIONS. PAYLOAD is the tagged dwix form: a structure {"STRUCTURE":{TYPE_NAME:{...}}}, an
// optional {"OPTIONAL":value or null}, a map a list of {"STRUCTURE":{"map-entry":{"key":K,
// "value":V}}}. OUTPUT is plain ("clean") JSON. Integers must be written as integers.
//
// At "/stats", service "com.tuvora.stats.provider.counters":
//   "list"     {"since":N} -> {"last_updated":S,"registered":[COUNTER...],"unregistered":[ID...]}
//              Every counter registered or changed after tracking number N, every counter id
//              withdrawn after N, and S the host's current tracking number. A host starts at 1
//              with its whole catalogue registered at 1; each change adds 1. COUNTER is
//              {"id","metric","rsrc_id_schema":[LEVEL...],"editions":[EDITION]}; a host counter
//              has an empty schema, a VM counter the one LEVEL {"key":"vm","type_info":{"type":
//              "VM","label":MSG,"description":MSG},"parent":"@self","query_options":"EQUAL",
//              "label":MSG,"description":MSG}; EDITION is {"id":edition,"status":"DEFAULT",
//              "type_info":{"type":"ABSOLUTE",..},"unit_info":{"unit":UNIT,..},
//              "unit_factor_info":{"unit_factor":"ONE",..},"rollups":[{"rollup":"AVERAGE",..}],
//              "label":MSG,"description":MSG}, each ".." the "label" and "description" MSGs;
//              MSG is {"id":TEXT,"default_message":TEXT,"args":[]}.
// At "/stats", service "com.tuvora.stats.provider.queries":
//   "create"   {"spec":{"STRUCTURE":{"com.tuvora.stats.provider.queries.create_spec":{"view":V,
//              "time_to_live":T,"instances":[{"STRUCTURE":{
//              "com.tuvora.stats.provider.queries.stat_instance":{"counter":C,"edition":E,
//              "chandle":H,"resource_ids":[map entries]}}}...]}}}}
//              -> {"query":"query-<n>","messages":[]} (n counts the host's queries from 1).
//              Each instance must name a counter of the catalogue and its edition; the keys of
//              its resource ids must be keys of the counter's schema or "@self" (any value), and
//              a VM counter needs "vm": "*" (every VM of the host) or an instance uuid (a uuid
//              the host does not run addresses nothing). Else "INVALID_ARGUMENT" with the message
//              "com.tuvora.stats.invalidInstance" (args: the counter, the reason); T below 1 is
//              "INVALID_ARGUMENT" "com.tuvora.stats.invalidTimeToLive". A query lives T seconds
//              of the host's clock after its creation or its last "get" or "execute".
//   "get"      {"query":Q} -> {"query","view","owner":"peldor","time_to_live","instances":[{
//              "counter","edition","chandle","resource_ids":{K:V,...}}...]}, as created.
//   "list"     {} -> [Q...], the live queries in the order of their creation.
//   "execute"  {"query":Q} -> {"query":Q,"timestamp":"<RFC 3339 second, UTC>","snapshots":[
//              {"resource_ids":[ADDRESS...],"values":[{"chandle":H,"value":X,"cid":C}...]}...],
//              "messages":[]}: one snapshot per addressed resource, the host's own first (an
//              empty address: the host provider adds its own level) when any instance is a host
//              counter, then the VMs in their order, each VM addressed by its bridge id
//              {"key":"vm","type":"VM","scheme":"guid","id_value":<instance uuid>}. A snapshot
//              holds one value per instance that addresses it, in the order of the instances;
//              X is QbxSampleValue (qbx_values.h) of the host's seed and number, the counter's
//              value number, the resource (0 the host, j its VM j) and the clock's second, so
//              every execute within one second answers the same body.
//   "delete"   {"query":Q} -> null.
//   An unknown or expired Q: "NOT_FOUND" with "com.tuvora.stats.queryNotFound" (args: Q).
// At "/api", service "com.tuvora.qbx.authentication.client_profiles":
//   "create"   {"spec":{"STRUCTURE":{"com.tuvora.qbx.authentication.client_profiles.create_spec":
//              {"external_group_name":OPT,"grants":[GRANT...] or null,"domain":OPT,
//              "issuer_alias":OPT}}}} -> "profile-<n>"; a profile with the same group name,
//              domain and issuer alias gives "ALREADY_EXISTS" with
//              "com.tuvora.qbx.authentication.client_profiles.already_exists".
//              GRANT is {"STRUCTURE":{"com.tuvora.qbx.authentication.client_profiles.access_grant"
//              :{"resource_type":TEXT,"entitlement":OPT}}}; OPT an optional text.
//   "list"     {"filter":{"OPTIONAL":null or {"STRUCTURE":{
//              "com.tuvora.qbx.authentication.client_profiles.filter_spec":{
//              "external_group_name":OPT,"domain":OPT,"issuer_alias":OPT}}}}}
//              -> [{"client_profile":ID,"grants":[{"resource_type","entitlement"}...]}...], the
//              profiles whose members equal every member the filter sets, in creation order.
//   "update"   {"profile":ID,"spec":{"STRUCTURE":{
//              "com.tuvora.qbx.authentication.client_profiles.update_spec":{"grants":{"OPTIONAL":
//              [GRANT...] or null}}}}} -> null, the grants replaced (null: none); an unknown ID
//              gives "NOT_FOUND" with "com.tuvora.qbx.authentication.client_profiles.not_found".
//
// TOKENS. A call must carry "securityCtx" with the scheme "com.tuvora.dwix.std.security.oauth"
// and a token the host accepts (SetToken; by default any non-empty token), else the answer is
// "UNAUTHENTICATED" with the message "com.tuvora.qbx.authentication.token_context". The token
// is checked before the operation runs; a script (below) answers before it is checked.
//
// SCRIPTS. Per host, a test queues the next answers (Script). A request takes the first queued
// answer whose restriction (QbxAnswer::For) it matches, in place of what the host would answer:
// a dwix error, a status with a reason phrase, a JSON-RPC error, a body of the test's choice,
// the host's own answer cut off (the connection closes after part of its body), or its own
// answer after a delay of the host's clock or a stall that lasts until Release. A delay or a
// stall applies to requests sent after it was queued. A host made slow (QbxHostSpec) answers
// every execution of a query after its delay, with no script.
//
// RECORDS. Every request is recorded with its host, method, path, header and body (unless the
// options say not to), and each host keeps the number of its open connections and their peak.
//
// Threads: the object is safe to use from any thread while it serves. Its destructor releases
// every stall and stops serving; it must not run inside one of its own handlers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/header.h"

namespace peldor::testing {

class TestCa;

// Where the values of a counter are: the host itself, or each of its virtual machines.
enum class QbxLevel { kHost, kVm };

// One counter of a host's catalogue, with its one edition.
struct QbxCounter {
  std::string id;      // "cpu.capacity.usage.HOST"
  std::string metric;  // "cpu.capacity.usage"
  QbxLevel level = QbxLevel::kHost;
  std::int64_t edition = 1;
  std::string unit = "NUMBER";  // a unit the stores accept ("PERCENT", "BYTE", ...)
  // The counter's number in QbxSampleValue.
  std::int64_t value_number = 1;
};

// A catalogue the way a host starts with it: every counter registered at tracking number 1.
// Immutable; one catalogue may be shared by any number of hosts (a host that changes its own
// catalogue gets a copy).
class QbxCatalogue {
 public:
  struct Entry {
    QbxCounter counter;
    std::int64_t serial = 1;  // the tracking number at which it was registered or changed
  };

  static std::shared_ptr<const QbxCatalogue> Of(std::vector<QbxCounter> counters);

  const std::vector<Entry>& entries() const { return entries_; }
  const std::vector<std::pair<std::string, std::int64_t>>& withdrawn() const { return withdrawn_; }
  std::int64_t last_updated() const { return last_updated_; }
  // The entry of counter `id`, or nullptr.
  const Entry* Find(std::string_view id) const;

  // A copy with `counter` registered (or replaced) at the next tracking number.
  std::shared_ptr<const QbxCatalogue> Registered(QbxCounter counter) const;
  // A copy with counter `id` withdrawn at the next tracking number; nullptr when it has none.
  std::shared_ptr<const QbxCatalogue> Withdrawn(std::string_view id) const;

 private:
  std::vector<Entry> entries_;
  std::vector<std::pair<std::string, std::int64_t>> withdrawn_;
  std::int64_t last_updated_ = 1;
};

// A virtual machine a host runs.
struct QbxVm {
  std::string id;  // the management server's managed-object id, "vm-1-2"
  std::string instance_uuid;
};

struct QbxHostSpec {
  std::string id;  // the host's managed-object id, "host-1"; unique among the object's hosts
  std::string address = "127.0.0.1";
  int port = 0;                                   // 0: the system picks one
  std::shared_ptr<const QbxCatalogue> catalogue;  // none: an empty catalogue
  std::vector<QbxVm> vms;
  // The arguments of QbxSampleValue that belong to the host.
  std::uint64_t seed = 1;
  std::int64_t number = 1;
  // The only token the host accepts; none: any non-empty token.
  std::optional<std::string> token;
  // A slow host answers every execution of a query only once this has passed on the host's
  // clock (or the request ended); zero: at once. Each such request holds one of the requests
  // that may be held back at once (QbxHostsOptions::held_requests).
  base::Duration execute_delay{};
};

// One scripted answer (see SCRIPTS above); made by the functions below.
struct QbxAnswer {
  enum class Kind { kApiError, kStatus, kRpcError, kBody, kCutBody, kDelay, kStall };

  // "result"."error" with `error_type` and, when `message_id` is not empty, one message with
  // that id, `default_message` and `args`.
  static QbxAnswer ApiError(std::string error_type, std::string message_id = "",
                            std::string default_message = "", std::vector<std::string> args = {});
  // The answers the host provider reacts to: an expired token ("UNAUTHENTICATED" with
  // "com.tuvora.qbx.authentication.token_context"), an unauthenticated call ("UNAUTHENTICATED"
  // with "com.tuvora.dwix.std.errors.Unauthenticated"), an identity the host refuses
  // ("UNAUTHORIZED" with "com.tuvora.qbx.authorization.not_authorized"), a client profile that
  // exists ("ALREADY_EXISTS" with "com.tuvora.qbx.authentication.client_profiles.already_exists"),
  // and a query the host does not have ("NOT_FOUND" with "com.tuvora.stats.queryNotFound").
  static QbxAnswer TokenContext();
  static QbxAnswer Unauthenticated();
  static QbxAnswer Unauthorized();
  static QbxAnswer AlreadyExists();
  static QbxAnswer NotFound();
  // The status with its reason phrase and `body` as it is ("application/json" all the same).
  static QbxAnswer Status(int status, std::string reason, std::string body = "");
  // A JSON-RPC error {"code":code,"message":message} in place of "result".
  static QbxAnswer RpcError(std::int64_t code, std::string message);
  // Status 200, "application/json" and `body` as it is (JSON or not).
  static QbxAnswer Body(std::string body);
  // The host's own answer, of which only the header and the first `bytes` of the body (half of
  // it when none) are sent before the connection closes.
  static QbxAnswer CutBody(std::optional<std::size_t> bytes = std::nullopt);
  // The host's own answer once `delay` has passed on the host's clock.
  static QbxAnswer Delay(base::Duration delay);
  // The host's own answer once Release is called; with `after_header` the status and header go
  // out first and the body is held back.
  static QbxAnswer Stall(bool after_header = false);

  // Only requests for `operation` of `service` (of any service when empty) take this answer.
  QbxAnswer For(std::string operation, std::string service = "") &&;

  Kind kind = Kind::kBody;
  std::string service;
  std::string operation;
  std::string error_type;
  std::string message_id;
  std::string default_message;
  std::vector<std::string> args;
  int status = 200;
  std::string reason;
  std::string body;
  std::int64_t code = 0;
  base::Duration delay{};
  bool after_header = false;
  std::optional<std::size_t> cut_at;
};

// A request as a host received it.
struct QbxRequest {
  std::string host;  // the host's id
  std::string method;
  std::string path;
  base::http::Header header;
  std::string body;
};

// A client profile as a host keeps it.
struct QbxClientProfile {
  struct Grant {
    std::string resource_type;
    std::optional<std::string> entitlement = std::nullopt;
  };
  std::string id = {};  // "profile-<n>"; given by the host when a test adds one
  std::optional<std::string> external_group_name = std::nullopt;
  std::optional<std::string> domain = std::nullopt;
  std::optional<std::string> issuer_alias = std::nullopt;
  std::vector<Grant> grants = {};
};

struct QbxHostsOptions {
  // Issues each listener's certificate (one per address, for that address); none serves plain
  // HTTP. Must outlive the object.
  TestCa* ca = nullptr;
  // Query lives, the execute timestamps and the values' second, and scripted delays; none: the
  // system clock. Must outlive the object.
  base::Clock* clock = nullptr;
  // Threads of the engine's network side, which also answers every request not held back by a
  // delay or a stall.
  int io_threads = 2;
  // Requests held back by delays and stalls at once; more wait for one to end.
  int held_requests = 64;
  // Keep every request (Requests); a fleet under load turns it off.
  bool record_requests = true;
};

class QbxHosts {
 public:
  explicit QbxHosts(QbxHostsOptions options = {});
  ~QbxHosts();
  QbxHosts(const QbxHosts&) = delete;
  QbxHosts& operator=(const QbxHosts&) = delete;

  // Starts serving one more host and returns the port it listens on. Fails when its listener
  // cannot open (the address and port are taken, the address is not local) or its id is taken.
  base::Result<int> Add(QbxHostSpec spec);
  // The ids of the hosts, in the order they were added.
  std::vector<std::string> Hosts() const;

  // "https://<address>:<port>/stats" and ".../api" ("http" without TLS).
  std::string StatsUrl(std::string_view host) const;
  std::string ApiUrl(std::string_view host) const;
  int Port(std::string_view host) const;
  std::string Address(std::string_view host) const;

  // The only token `host` accepts from now on; none: any non-empty token.
  void SetToken(std::string_view host, std::optional<std::string> token);

  // Queues `answer` for the next matching request of `host`.
  void Script(std::string_view host, QbxAnswer answer);
  // Forgets the answers queued for `host` and not taken yet.
  void ClearScripts(std::string_view host);
  // Lets every request of `host` stalled now go on.
  void Release(std::string_view host);
  // The requests of `host` stalled now.
  int Stalled(std::string_view host) const;

  // Registers (or changes) a counter in the catalogue of `host`, at its next tracking number.
  void RegisterCounter(std::string_view host, QbxCounter counter);
  // Withdraws counter `id` from the catalogue of `host`; false when it has none.
  bool WithdrawCounter(std::string_view host, std::string_view id);
  // The current tracking number of the catalogue of `host`.
  std::int64_t LastUpdated(std::string_view host) const;

  // The client profiles of `host`, in creation order; AddClientProfile gives the profile the
  // next id of the host and returns it.
  std::vector<QbxClientProfile> ClientProfiles(std::string_view host) const;
  std::string AddClientProfile(std::string_view host, QbxClientProfile profile);
  // The ids of the live queries of `host`.
  std::vector<std::string> Queries(std::string_view host) const;

  // Every recorded request, or those of one host, in the order they arrived.
  std::vector<QbxRequest> Requests() const;
  std::vector<QbxRequest> Requests(std::string_view host) const;
  void ClearRequests();

  // The connections open to `host` now, and the most that were open at once.
  int OpenConnections(std::string_view host) const;
  int PeakConnections(std::string_view host) const;
  // The most requests to `host` answered at once: over HTTP/1.1, the most connections the
  // client used at once, which the count of open connections overstates while closed ones are
  // still being noticed here.
  int PeakRequests(std::string_view host) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace peldor::testing
