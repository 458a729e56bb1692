// A simulated QBX host's state and the table of its operations (qbx_host.h describes them).
// Internal to the stand-in.
#pragma once

#include <atomic>
#include <charconv>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/sync/context.h"
#include "testing/qbx_host.h"
#include "testing/qbx_operations.h"
#include "testing/qbx_wire.h"

namespace peldor::testing::qbx {

inline constexpr std::string_view kOauthScheme = "com.tuvora.dwix.std.security.oauth";

// True for the scripted answers that hold a request back.
inline bool Holds(const QbxAnswer& a) {
  return a.kind == QbxAnswer::Kind::kDelay || a.kind == QbxAnswer::Kind::kStall;
}

struct Host {
  explicit Host(QbxHostSpec s) : spec(std::move(s)) {}

  // Fixed once the host serves.
  QbxHostSpec spec;
  std::string url;  // "https://127.0.0.1:40001"

  mutable std::mutex mu;
  std::shared_ptr<const QbxCatalogue> catalogue;
  std::optional<std::string> token;
  std::deque<QbxAnswer> scripts;
  std::map<std::int64_t, std::shared_ptr<Query>> queries;  // by the number in their id
  std::int64_t queries_created = 0;
  Profiles profiles;
  std::map<std::int64_t, base::CancelFunc> stalls;  // the releases of the requests stalled now
  std::int64_t stalls_begun = 0;

  // Delays and stalls queued: while there are any, the host's requests may block.
  std::atomic<int> holding = 0;
  std::atomic<int> open = 0;
  std::atomic<int> peak = 0;
  // Requests being answered now, and the most at once.
  std::atomic<int> answering = 0;
  std::atomic<int> peak_answering = 0;

  // The first queued answer `call` matches, taken from the queue.
  std::optional<QbxAnswer> Take(const Call& call) {
    std::lock_guard lock(mu);
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
      if ((it->operation.empty() || it->operation == call.operation) &&
          (it->service.empty() || it->service == call.service)) {
        QbxAnswer answer = std::move(*it);
        scripts.erase(it);
        if (Holds(answer)) --holding;
        return answer;
      }
    }
    return std::nullopt;
  }

  bool Accepts(const Call& call) const {
    if (!call.has_security || call.scheme != kOauthScheme || call.token.empty()) return false;
    std::lock_guard lock(mu);
    return !token || *token == call.token;
  }

  // The live query `id`, whose life starts again; none when it is unknown or expired.
  std::shared_ptr<Query> Lookup(std::string_view id, std::int64_t now) {
    std::int64_t number = 0;
    if (!id.starts_with("query-")) return nullptr;
    auto digits = id.substr(6);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size()) return nullptr;
    std::lock_guard lock(mu);
    auto it = queries.find(number);
    if (it == queries.end()) return nullptr;
    if (it->second->Expired(now)) {
      queries.erase(it);
      return nullptr;
    }
    it->second->Touch(now);
    return it->second;
  }

  void DropExpired(std::int64_t now) {
    std::erase_if(queries, [now](const auto& q) { return q.second->Expired(now); });
  }
};

// What an operation answers: the whole body of a success, or a failure.
using Outcome = std::variant<std::string, ApiFailure, RpcFailure>;

struct Route {
  std::string_view path;  // where the service is served
  std::string_view service;
  std::string_view operation;
  Outcome (*run)(Host&, const Call&, std::int64_t now_second);
};

// The operation `operation` of `service`, or nullptr.
const Route* FindRoute(std::string_view service, std::string_view operation);

// The refusal of a call without a token the host accepts.
ApiFailure TokenRefused();

}  // namespace peldor::testing::qbx
