/*
 * Plays a statistics service that speaks JSON-RPC over HTTP, with answers either in one piece or
 * as a stream of frames. Serve parses a request and picks the answer under mu_; an accepted
 * "attach" instead goes to Attach, which stays in the handler and writes out what arrives on its
 * own channel. Publish feeds these channels from the test's thread. A client has to create a
 * query, create its stream and then attach, in that order, and a test calls WaitAttached before
 * Publish so that the frames have a receiver.
 */
#include "testing/naxt_component.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "base/json/parse.h"
#include "base/json/write.h"
#include "dwixruntime/protocol/server/rpc/msg/frames.h"

namespace peldor::testing {
namespace {

namespace msg = dwixruntime::protocol::server::rpc::msg;

constexpr std::string_view kQueries = "com.tuvora.stats.provider.queries";
constexpr std::string_view kStream = "com.tuvora.stats.provider.stream";

// The result includes the surrounding quotes and has its special characters escaped, so the
// templates below insert it without quotes of their own.
std::string Quoted(std::string_view text) {
  return base::json::Write(base::json::Value::String(text));
}

// Both id and result are inserted as they are and must already be JSON: a string id has to come
// with its quotes, a missing one as null.
std::string Reply(const std::string& id, std::string_view result) {
  return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":)" + std::string(result) + "}";
}

std::string Output(const std::string& id, std::string_view output) {
  return Reply(id, R"({"output":)" + std::string(output) + "}");
}

// A standard error of `kind` ("not_found") and `type` ("NOT_FOUND") with one message.
std::string StdError(const std::string& id, std::string_view kind, std::string_view type,
                     std::string_view messageId, std::string_view arg) {
  // The default message is the message id, a space and the argument, and the argument is repeated
  // in "args"; a test can find the query name in either.
  const std::string message = R"({"STRUCTURE":{"com.tuvora.dwix.std.localizable_message":{"id":)" +
                              Quoted(messageId) + R"(,"default_message":)" +
                              Quoted(std::string(messageId) + " " + std::string(arg)) +
                              R"(,"args":[)" + Quoted(arg) +
                              R"(],"localized":{"OPTIONAL":null},"params":{"OPTIONAL":null}}}})";
  return Reply(id, R"({"error":{"ERROR":{"com.tuvora.dwix.std.errors.)" + std::string(kind) +
                       R"(":{"messages":[)" + message +
                       R"(],"data":{"OPTIONAL":null},"error_type":{"OPTIONAL":")" +
                       std::string(type) + R"("}}}}})");
}

std::string NotFound(const std::string& id, const std::string& query) {
  return StdError(id, "not_found", "NOT_FOUND", "com.tuvora.stats.queryNotFound", query);
}

// The value is the number with .5 appended, so number 3 gives 3.5 and each result can be told
// apart by its value.
std::string ResultOf(const std::string& query, int number) {
  return R"({"STRUCTURE":{"com.tuvora.stats.provider.result":{"query":)" + Quoted(query) +
         R"(,"timestamp":"2024-05-01T12:00:00.000Z","snapshots":[{"STRUCTURE":{)"
         R"("com.tuvora.stats.provider.snapshot":{"resource_ids":{"OPTIONAL":null},"values":[{)"
         R"("STRUCTURE":{"com.tuvora.stats.provider.value":{"chandle":{"OPTIONAL":1},)"
         R"("metric":{"OPTIONAL":null},"raw":{"OPTIONAL":null},"value":{"OPTIONAL":)" +
         std::to_string(number) + R"(.5},"opaque":{"OPTIONAL":null}}}}]}}}],"messages":[]}}})";
}

// Null and values that are not strings give an empty text, so the result of a Find can be passed
// in unchecked.
std::string Text(const base::json::Value* v) {
  return v != nullptr && v->IsString() ? std::string(v->text()) : std::string();
}

}  // namespace

NaxtComponent::NaxtComponent(std::string requiredToken) : requiredToken_(std::move(requiredToken)) {
  base::http::ServerConfig config;
  config.handler = [this](const base::Context& ctx, const base::http::Request& request,
                          base::http::ResponseWriter& w) { Serve(ctx, request, w); };
  server_ = base::http::NewServer(std::move(config));
  base::http::ListenerConfig listener;
  listener.host = "127.0.0.1";
  auto [bound, err] = server_->Listen(listener);
  // ADD_FAILURE marks the test as failed but does not stop it, so the constructor still runs to
  // its end.
  if (err) ADD_FAILURE() << "the NAXT stand-in cannot listen: " << err.Text();
  port_ = bound.port;
}

NaxtComponent::~NaxtComponent() {
  {
    std::lock_guard lock(mu_);
    // Closing the channels lets each Attach loop send its final reply and return, so that Shutdown
    // need not wait for streams that would otherwise stay open.
    for (auto& [name, query] : queries_) {
      for (const auto& client : query.clients) client->Close();
    }
  }
  // Streams still open when the grace ends are cut; a test has nothing to do about it.
  std::ignore = server_->Shutdown(std::chrono::seconds(10));
}

std::string NaxtComponent::Url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/naxt";
}

size_t NaxtComponent::Publish(const std::string& query, int count) {
  std::set<std::shared_ptr<base::Chan<std::string>>> clients;
  int first = 0;
  {
    std::lock_guard lock(mu_);
    auto it = queries_.find(query);
    if (it == queries_.end()) return 0;
    // The set is copied so that mu_ is free during Send: requests can still be served and streams
    // can detach meanwhile. The shared pointers keep a channel alive even if its stream ends in
    // between.
    clients = it->second.clients;
    first = it->second.published;
    // The numbers are reserved under the lock, so concurrent calls do not hand out the same ones.
    // With 2 already published and a count of 3, this call sends 2.5, 3.5 and 4.5, and the next
    // one starts at 5.5. They are used up even when no client is attached.
    it->second.published += count;
  }
  size_t served = 0;
  for (const auto& client : clients) {
    bool taken = true;
    for (int i = 0; i < count && taken; ++i) {
      std::string frame;
      msg::AppendFrame(frame, Output("1", ResultOf(query, first + i)));
      taken = client->Send(base::Context::Background(), std::move(frame));
    }
    // Counts clients, not frames: one that refuses a frame gets no more of them and is left out.
    if (taken) ++served;
  }
  return served;
}

bool NaxtComponent::WaitAttached(const std::string& query, size_t clients,
                                 base::Duration limit) const {
  std::unique_lock lock(mu_);
  // A query that does not exist yet just keeps the wait going, so this may be called before the
  // client has created it.
  return attached_.wait_for(lock, limit, [&] {
    auto it = queries_.find(query);
    return it != queries_.end() && it->second.clients.size() >= clients;
  });
}

void NaxtComponent::Forget(const std::string& query) {
  std::lock_guard lock(mu_);
  auto it = queries_.find(query);
  if (it == queries_.end()) return;
  // The attached streams end with a final reply rather than a cut connection; once the query is
  // erased, a new attach gets the not-found error.
  for (const auto& client : it->second.clients) client->Close();
  queries_.erase(it);
}

std::vector<std::string> NaxtComponent::Operations() const {
  std::lock_guard lock(mu_);
  return operations_;
}

void NaxtComponent::Serve(const base::Context& ctx, const base::http::Request& request,
                          base::http::ResponseWriter& w) {
  w.header().Set("Content-Type", std::string(msg::JsonContentType));
  auto [body, parseErr] = base::json::Parse(request.body);
  // A body that does not parse leaves params null, and the condition below tests that before it
  // calls body.Find.
  const base::json::Value* params = parseErr ? nullptr : body.Find("params");
  const base::json::Value* idValue = parseErr ? nullptr : body.Find("id");
  const std::string id = idValue != nullptr ? base::json::Write(*idValue) : "null";
  if (request.method != "POST" || request.path != "/naxt" || params == nullptr ||
      Text(body.Find("method")) != "invoke") {
    // Errors of the protocol travel in the body, so the HTTP status is 200 here as well.
    w.WriteHeader(200);
    std::ignore = w.Write(R"({"id":)" + id +
                          R"(,"jsonrpc":"2.0","error":{"code":-32600,"message":"not an invoke"}})");
    return;
  }
  const std::string service = Text(params->Find("serviceId"));
  const std::string operation = Text(params->Find("operationId"));
  std::string query;
  // If a level of the input is missing, query stays empty; it then matches no entry, as the names
  // made below all begin with "naxt-query-".
  if (const auto* input = params->Find("input")) {
    if (const auto* s = input->Find("STRUCTURE")) {
      if (const auto* in = s->Find("operation-input")) query = Text(in->Find("query"));
    }
  }
  std::string token;
  if (const auto* c = params->Find("ctx")) {
    if (const auto* sc = c->Find("securityCtx")) token = Text(sc->Find("samlToken"));
  }

  std::string answer;
  {
    std::lock_guard lock(mu_);
    // Recorded before the token is checked, so Operations also lists refused calls, as service,
    // slash, operation. Requests that are no "invoke" have returned above and are absent.
    operations_.push_back(service + "/" + operation);
    auto it = queries_.find(query);
    if (!requiredToken_.empty() && token != requiredToken_) {
      answer = StdError(id, "unauthenticated", "UNAUTHENTICATED", "naxt.token.refused", "");
    } else if (service == kQueries && operation == "create") {
      // The counter only goes up, so the names run naxt-query-1, naxt-query-2 and so on, and a
      // forgotten name does not come back.
      const std::string created = "naxt-query-" + std::to_string(++created_);
      queries_[created];
      answer = Output(id, R"({"STRUCTURE":{"com.tuvora.stats.provider.queries.create_result":{)"
                          R"("query":)" +
                              Quoted(created) + R"(,"messages":[]}}})");
    } else if (service == kStream && (operation == "create" || operation == "attach")) {
      // An "attach" to a query that has a stream passes all three branches and leaves answer
      // empty, which is the sign for the streaming path below.
      if (it == queries_.end() || (operation == "attach" && !it->second.hasStream)) {
        answer = NotFound(id, query);
      } else if (operation == "create" && it->second.hasStream) {
        answer = StdError(id, "already_in_desired_state", "ALREADY_IN_DESIRED_STATE",
                          "naxt.stream.exists", query);
      } else if (operation == "create") {
        it->second.hasStream = true;
        answer = Output(id, "null");
      }
    } else {
      answer = StdError(id, "unsupported", "UNSUPPORTED", "naxt.unsupported", operation);
    }
  }
  // Attach runs after mu_ is released, since it takes the lock itself and stays until the stream
  // ends.
  if (answer.empty()) {
    Attach(ctx, id, query, w);
    return;
  }
  w.WriteHeader(200);
  std::ignore = w.Write(answer);
}

void NaxtComponent::Attach(const base::Context& ctx, const std::string& id,
                           const std::string& query, base::http::ResponseWriter& w) {
  auto frames = std::make_shared<base::Chan<std::string>>();
  {
    std::lock_guard lock(mu_);
    auto it = queries_.find(query);
    // The lock was free between the check in Serve and this point, so Forget may have removed the
    // query. The closed channel then makes the loop below send the final reply at once.
    if (it == queries_.end())
      frames->Close();  // forgotten meanwhile
    else
      it->second.clients.insert(frames);
  }
  attached_.notify_all();
  w.header().Set("Content-Type", std::string(msg::StreamContentType));
  w.WriteHeader(200);
  // Sends the headers out now, so the client sees the stream open before the first frame exists.
  bool open = !w.Flush();
  while (open) {
    auto next = frames->Recv(ctx);
    // The request's context has ended, so no final reply is written. A closed channel, handled
    // next, still gets one with an empty result.
    if (next.status == base::RecvStatus::kCanceled) break;
    if (!next.ok()) {
      std::string terminal;
      msg::AppendFrame(terminal, Reply(id, "{}"));
      std::ignore = w.Write(terminal);
      break;
    }
    // Each frame is flushed on its own to reach the client without waiting for more; a failed
    // write or flush ends the loop.
    open = !w.Write(*next.item) && !w.Flush();
  }
  // Closed before it is removed, because a Publish that copied the set earlier may still be
  // sending to this channel.
  frames->Close();
  std::lock_guard lock(mu_);
  auto it = queries_.find(query);
  if (it != queries_.end()) it->second.clients.erase(frames);
}

}  // namespace peldor::testing
