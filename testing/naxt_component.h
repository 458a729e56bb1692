// A stand-in NAXT component on loopback: the provider queries and stream services over dwix
// JSON-RPC 2.0 at "http://127.0.0.1:<port>/naxt", plain HTTP, as the NAXT provider reaches it. The
// peer of the NAXT provider's tests and benchmarks.
//
// WIRE. POST "/naxt" with one "invoke" request: {"method":"invoke","params":{"serviceId":S,
// "operationId":O,"input":{"STRUCTURE":{"operation-input":{...}}},"ctx":{"appCtx":{...},
// "securityCtx":{...}}},"id":ID,"jsonrpc":"2.0"}. Answers carry the request's ID:
//   {"id":ID,"jsonrpc":"2.0","result":{"output":OUTPUT}}     success
//   {"id":ID,"jsonrpc":"2.0","result":{"error":ERROR}}       a standard error, in the tagged form
//     {"ERROR":{"com.tuvora.dwix.std.errors.<kind>":{"messages":[MSG...],"data":{"OPTIONAL":null},
//     "error_type":{"OPTIONAL":"<KIND>"}}}}, MSG a "com.tuvora.dwix.std.localizable_message"
//   {"id":ID,"jsonrpc":"2.0","error":{"code":-32600,"message":TEXT}}    not an invoke request
// Requests are read with base/json's generic reader and answers written as text; the service's
// own codecs and records are not used.
//
// OPERATIONS.
//   queries "create"  -> {"STRUCTURE":{"com.tuvora.stats.provider.queries.create_result":
//                        {"query":"naxt-query-<n>","messages":[]}}}, n counting from 1.
//   stream "create"   {"query":Q,...} -> null; not_found ("NOT_FOUND", message
//                        "com.tuvora.stats.queryNotFound" with Q) for a query it does not hold;
//                        already_in_desired_state ("ALREADY_IN_DESIRED_STATE") when Q's stream
//                        exists.
//   stream "attach"   {"query":Q,...} -> a stream ("application/vnd.tuvora.dwix.stream.json") of
//                        frames, each one Result of Q that Publish sends, until Forget(Q) ends it
//                        with the terminal frame or the client goes; not_found as above when Q or
//                        its stream does not exist.
//   Anything else: unsupported ("UNSUPPORTED").
// A Result is {"query":Q,"timestamp":"2024-05-01T12:00:00.000Z","snapshots":[{"resource_ids":
// {"OPTIONAL":null},"values":[{"chandle":{"OPTIONAL":1},"value":{"OPTIONAL":N.5},...}]}],
// "messages":[]} in the tagged form, N its number within the query (from 0).
//
// TOKENS. With a required token, a call whose "securityCtx" has no "samlToken" equal to it gets
// unauthenticated ("UNAUTHENTICATED") before anything else happens.
//
// Threads: safe from any thread while it serves. Its destructor ends every stream and stops
// serving; it must not run inside one of its own handlers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "base/http/server/server.h"
#include "base/sync/chan.h"

namespace peldor::testing {

class NaxtComponent {
 public:
  // `requiredToken` empty: every call is accepted.
  explicit NaxtComponent(std::string requiredToken = "");
  ~NaxtComponent();
  NaxtComponent(const NaxtComponent&) = delete;
  NaxtComponent& operator=(const NaxtComponent&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>/naxt".
  std::string Url() const;

  // Hands `count` Results of `query` to every client attached to it now, each waiting until its
  // stream has taken them; the number of clients served.
  size_t Publish(const std::string& query, int count);
  // True once `clients` clients are attached to `query`, waiting up to `limit`.
  bool WaitAttached(const std::string& query, size_t clients, base::Duration limit) const;
  // Drops `query`: its streams end, and it is unknown from now on.
  void Forget(const std::string& query);

  // "<service>/<operation>" of every request, in the order they came.
  std::vector<std::string> Operations() const;

 private:
  struct Query {
    bool hasStream = false;
    int published = 0;
    // The frames queue of every attached client.
    std::set<std::shared_ptr<base::Chan<std::string>>> clients;
  };

  void Serve(const base::Context& ctx, const base::http::Request& request,
             base::http::ResponseWriter& w);
  void Attach(const base::Context& ctx, const std::string& id, const std::string& query,
              base::http::ResponseWriter& w);

  const std::string requiredToken_;
  mutable std::mutex mu_;
  mutable std::condition_variable attached_;
  std::map<std::string, Query> queries_;
  int created_ = 0;
  std::vector<std::string> operations_;
  std::unique_ptr<base::http::Server> server_;
  int port_ = 0;
};

}  // namespace peldor::testing
