/*
 * Holds the parts of a session that need code: the atomic last access, stored as a plain tick
 * count, and the short digest that stands in for an id in logs.
 */
#include "util/sessionmanager/session.h"

#include <utility>

#include "base/crypto/digest.h"

namespace peldor::util::sessionmanager {

Session::Session(std::shared_ptr<const PrincipalInterface> who, base::Time created,
                 base::Time expires)
    : principal(std::move(who)), createdAt(created), expiration(expires) {}

base::Time Session::LastAccessAt() const {
  return base::Time(base::Duration(lastAccessAt.load(std::memory_order_acquire)));
}

void Session::setLastAccessAt(base::Time t) {
  lastAccessAt.store(t.time_since_epoch().count(), std::memory_order_release);
}

std::string Fingerprint(std::string_view id) {
  static constexpr char kHex[] = "0123456789abcdef";
  base::crypto::SHA256Digest digest = base::crypto::SHA256(id);
  std::string out;
  out.reserve(8);
  // Four digest bytes give eight digits, high half first: 0xba becomes "ba".
  for (int i = 0; i < 4; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xf];
  }
  return out;
}

}  // namespace peldor::util::sessionmanager
