// How a SOAP body record that is neither a token request nor the token login offers the
// canonical text of its request to the signer: PELDOR_HOOKS(Body, sts::CanonicalBodyHook<Body>())
// on a record with
//
//   base::Result<std::string> C14N() const;
#pragma once

#include <string>

#include "base/errors/error.h"
#include "base/reflect/hooks.h"

namespace peldor::torvane::sts {

struct CanonicalBodyOps {
  base::Result<std::string> (*C14N)(const void* self);
};

inline const base::reflect::HookKey kCanonicalBody{"sts.Req"};

template <class T>
base::reflect::Hook CanonicalBodyHook() {
  static const CanonicalBodyOps ops{
      +[](const void* self) { return static_cast<const T*>(self)->C14N(); }};
  return {&kCanonicalBody, &ops};
}

}  // namespace peldor::torvane::sts
