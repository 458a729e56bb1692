// How the kind registry's parts add their records (kinds.cc and the kinds_*.cc files, so that no
// single file instantiates every record's descriptor). Only the registry includes this.
#pragma once

#include <string_view>

#include "base/reflect/type_of.h"

namespace peldor::torvane::dal25::mo::kinds {

void Add(const base::reflect::Type* t);

template <class... T>
void Add() {
  (Add(base::reflect::TypeOf<T>()), ...);
}

void AddEntities();
void AddManagers1();
void AddManagers2();
void AddManagers3();

}  // namespace peldor::torvane::dal25::mo::kinds
