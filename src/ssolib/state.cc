/*
 * Holds the address and settings as one immutable snapshot behind an atomic pointer: storing swaps
 * the whole record, so a reader never sees half an update.
 */
#include <atomic>

#include "ssolib/internal.h"

namespace peldor::ssolib {
namespace {

struct State {
  std::string url;
  Settings settings;
};

std::atomic<std::shared_ptr<const State>>& Current() {
  // Starts with an empty record, so a load before Init is not null.
  static std::atomic<std::shared_ptr<const State>> state{std::make_shared<const State>()};
  return state;
}

}  // namespace

void storeState(std::string url, Settings s) {
  Current().store(std::make_shared<const State>(State{std::move(url), std::move(s)}));
}

std::string sltHostURL() { return Current().load()->url; }

Settings settings() { return Current().load()->settings; }

}  // namespace peldor::ssolib
