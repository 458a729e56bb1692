// Errors are values, as in Go: a function reports failure by
// returning an Error, never by throwing across a component boundary.
//
// An Error is a cheap, copyable, nullable handle to an immutable node: its text, an optional
// wrapped cause and an optional typed payload (a database error record, an API error, ...).
// A default-constructed Error is "no error". Copies share the node, so identity comparisons
// (Is) work for sentinel errors declared once. Safe to share between threads.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace peldor::base {

class [[nodiscard]] Error {
 public:
  Error() = default;

  // A new error with only a text.
  static Error New(std::string text);
  // A new error whose text is `text` and whose cause is `cause` (Go's "%w"). The text is the
  // whole message: callers that want the cause's text in it put it there.
  static Error Wrap(Error cause, std::string text);
  // A new error carrying a typed payload that As<T>() finds through any chain it is part of.
  template <class T>
  static Error WithPayload(std::string text, T payload, Error cause = {});

  explicit operator bool() const { return node_ != nullptr; }

  // The message; empty for no error.
  const std::string& Text() const;
  // The wrapped cause, or no error.
  Error Unwrap() const;

  // The first payload of type T along the chain (this error first), or nullptr.
  template <class T>
  const T* As() const;

  // True when `target` is this error or one of its causes (identity of the shared node, as a
  // comparison with a sentinel error value works).
  bool Is(const Error& target) const;

  friend bool operator==(const Error& a, const Error& b) { return a.node_ == b.node_; }

 private:
  struct Node;
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

  std::shared_ptr<const Node> node_;
};

struct Error::Node {
  std::string text;
  Error cause;
  std::any payload;
};

template <class T>
Error Error::WithPayload(std::string text, T payload, Error cause) {
  return Error(std::make_shared<const Node>(
      Node{std::move(text), std::move(cause), std::any(std::move(payload))}));
}

template <class T>
const T* Error::As() const {
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.node_.get()) {
    if (const T* p = std::any_cast<T>(&n->payload)) return p;
  }
  return nullptr;
}

// The result of a function that returns a value and an error; both may be set (an insert that
// meets a conflict returns the stored id and the error). Use as `auto [id, err] = f();`.
template <class T>
struct [[nodiscard]] Result {
  T value{};
  Error err;
};

// The text of an error for messages and logs: its text, or "<nil>" for no error.
std::string ErrorString(const Error& err);

}  // namespace peldor::base
