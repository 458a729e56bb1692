// Codec hooks: operations a codec looks for on a type before it walks the type's fields, such as
// an XML element writer. A codec owns one HookKey per kind of hook and defines the table of
// function pointers behind it, with a helper that makes the Hook for a type; a type lists the
// hooks it offers beside its declaration, in its own namespace:
//
//   PELDOR_HOOKS(Payload, xml::MarshalerHook<Payload>(), xml::UnmarshalerHook<Payload>())
//
// TypeOf<T>() collects them once; Type::FindHook(key) finds one. (Text forms, which every codec
// may honour, are detected from the type's members instead: see TypeOps::marshal_text.)
#pragma once

#include <vector>

#include "base/reflect/type.h"

#define PELDOR_HOOKS(Type, ...)                                                                 \
  [[maybe_unused]] inline std::vector<::peldor::base::reflect::Hook> PeldorHooks(const Type*) { \
    return {__VA_ARGS__};                                                                       \
  }
