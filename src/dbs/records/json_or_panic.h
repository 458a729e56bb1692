// JSON encoding and decoding of the core database's stored columns. The records are ours and
// always encodable, and the columns are written only by the store, so a failure either way is a
// state that must not happen: it is logged at panic level as "Json Marshal error: <what>" or
// "Json Unmarshal error: <what>" with the error, and base::Panic is thrown.
#pragma once

#include <string>
#include <string_view>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "dbs/records/logger.h"
#include "plogger/field.h"

namespace peldor::dbs {

template <class T>
std::string marshalOrPanic(const T& v, std::string_view what) {
  auto [text, err] = base::json::Marshal(v);
  if (err) Logger().Panic(std::string("Json Marshal error: ").append(what), plogger::Err(err));
  return text;
}

template <class T>
T unmarshalOrPanic(std::string_view text, std::string_view what) {
  T v{};
  if (base::Error err = base::json::Unmarshal(text, v)) {
    Logger().Panic(std::string("Json Unmarshal error: ").append(what), plogger::Err(err));
  }
  return v;
}

}  // namespace peldor::dbs
