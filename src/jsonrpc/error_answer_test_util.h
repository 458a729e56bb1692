// For tests that call the API through the test client: what an error answer says.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include "base/json/parse.h"
#include "base/json/write.h"

namespace peldor::jsonrpc {

// An error answer's kind, its one message's id and its arguments, each as JSON text (a string
// with its quotes); all empty when the answer holds no single message.
struct ErrorAnswer {
  std::string error;
  std::string msgId;
  std::map<std::string, std::string> args;
  bool operator==(const ErrorAnswer&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ErrorAnswer& a) {
  os << a.error << " " << a.msgId;
  for (const auto& [k, v] : a.args) os << " " << k << "=" << v;
  return os;
}

inline ErrorAnswer ReadError(const std::string& out) {
  ErrorAnswer answer;
  auto [v, err] = base::json::Parse(out);
  if (err) return answer;
  if (const auto* kind = v.Find("error")) answer.error = base::json::Write(*kind);
  const base::json::Value* value = v.Find("value");
  const base::json::Value* messages = value ? value->Find("messages") : nullptr;
  if (messages == nullptr || messages->items().size() != 1) return answer;
  const base::json::Value& message = messages->items()[0];
  if (const auto* id = message.Find("id")) answer.msgId = base::json::Write(*id);
  if (const auto* params = message.Find("params")) {
    // A map travels as a list of key/value entries.
    for (const base::json::Value& entry : params->items()) {
      const auto* key = entry.Find("key");
      const auto* param = entry.Find("value");
      if (key == nullptr || param == nullptr) continue;
      const auto* text = param->Find("s");
      const auto* number = param->Find("i");
      answer.args[std::string(key->text())] = text     ? base::json::Write(*text)
                                              : number ? base::json::Write(*number)
                                                       : "?";
    }
  }
  return answer;
}

}  // namespace peldor::jsonrpc
