/*
 * Names a value's kind for messages, without dereferencing an absent value.
 */
#include "dwixruntime/data/data_value.h"

namespace peldor::dwixruntime::data {

std::string_view KindName(const DataValuePtr& v) {
  return v == nullptr ? std::string_view("nil") : v->Type().String();
}

}  // namespace peldor::dwixruntime::data
