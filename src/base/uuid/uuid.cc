/*
 * Takes a UUID from crypto::NewUUID and turns its error into a thrown Panic that wraps the cause.
 */
#include "base/uuid/uuid.h"

#include "base/crypto/random.h"
#include "base/errors/panic.h"

namespace peldor::base::uuid {

std::string NewRandom() {
  auto [id, err] = crypto::NewUUID();
  if (err) throw Panic(Error::Wrap(err, "the random source gave no bytes for a UUID"));
  return id;
}

}  // namespace peldor::base::uuid
