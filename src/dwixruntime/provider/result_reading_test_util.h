// Test helpers: reading the standard errors and values that come back from a provider, whether
// made in the process or read from the wire (where an optional is its value or null).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"

namespace peldor::dwixruntime::provider {

// The value an optional holds, or the value itself.
inline data::DataValuePtr Unwrapped(const data::DataValuePtr& v) {
  if (auto opt = data::ValueAs<data::OptionalValue>(v)) return opt->Value();
  return v;
}

// A field of a structure or error; null when absent or unset.
inline data::DataValuePtr FieldOf(const data::DataValuePtr& v, std::string_view field) {
  auto s = data::AsStructBase(Unwrapped(v));
  if (s == nullptr || !s->HasField(field)) return nullptr;
  return Unwrapped(s->Fields().find(field)->second);
}

// The text a (possibly optional) STRING holds; "<none>" for anything else.
inline std::string TextOf(const data::DataValuePtr& v) {
  auto s = data::ValueAs<data::StringValue>(Unwrapped(v));
  return s ? s->Value() : "<none>";
}

// The elements of a (possibly optional) LIST; empty for anything else.
inline std::vector<data::DataValuePtr> ItemsOf(const data::DataValuePtr& v) {
  auto list = data::ValueAs<data::ListValue>(Unwrapped(v));
  return list ? list->List() : std::vector<data::DataValuePtr>{};
}

inline std::vector<std::string> TextsOf(const data::DataValuePtr& v) {
  std::vector<std::string> texts;
  for (const auto& item : ItemsOf(v)) texts.push_back(TextOf(item));
  return texts;
}

struct Message {
  std::string id;
  std::vector<std::string> args;
  std::string defaultMessage;
  friend bool operator==(const Message&, const Message&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Message& m) {
  os << m.id << " [";
  for (const auto& a : m.args) os << a << ",";
  return os << "] " << m.defaultMessage;
}

// The localizable messages of a standard error, in order.
inline std::vector<Message> MessagesOf(const data::DataValuePtr& error) {
  std::vector<Message> messages;
  for (const auto& m : ItemsOf(FieldOf(error, "messages"))) {
    messages.push_back(Message{TextOf(FieldOf(m, "id")), TextsOf(FieldOf(m, "args")),
                               TextOf(FieldOf(m, "default_message"))});
  }
  return messages;
}

}  // namespace peldor::dwixruntime::provider
