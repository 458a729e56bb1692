/*
 * Builds and walks chains of immutable, shared error nodes, where a null node means no error and
 * the accessors accept it.
 */
#include "base/errors/error.h"

namespace peldor::base {

Error Error::New(std::string text) {
  return Error(std::make_shared<const Node>(Node{std::move(text), Error(), std::any()}));
}

Error Error::Wrap(Error cause, std::string text) {
  return Error(std::make_shared<const Node>(Node{std::move(text), std::move(cause), std::any()}));
}

const std::string& Error::Text() const {
  static const std::string kEmpty;
  return node_ ? node_->text : kEmpty;
}

Error Error::Unwrap() const { return node_ ? node_->cause : Error(); }

bool Error::Is(const Error& target) const {
  // No error matches only no error; the loop below stops at null without comparing it, so this
  // case needs its own answer.
  if (!target) return !node_;
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.node_.get()) {
    if (n == target.node_.get()) return true;
  }
  return false;
}

std::string ErrorString(const Error& err) { return err ? err.Text() : std::string("<nil>"); }

}  // namespace peldor::base
