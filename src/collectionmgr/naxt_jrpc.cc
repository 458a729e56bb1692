/*
 * Turns one stream result into the text that is posted. The data value is taken out of the result,
 * encoded as JSON, parsed back, rebuilt in generic form and then wrapped in the response envelope,
 * each step feeding the next. The first step that fails ends the call with an empty string and an
 * error, so a caller never receives a partial envelope. Nothing is kept from one call to the next.
 */
#include "collectionmgr/naxt_jrpc.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/json/escape.h"
#include "base/json/parse.h"
#include "base/json/write.h"
#include "collectionmgr/logger.h"
#include "dwixruntime/data/serializers/cleanjson/encoder.h"
#include "plogger/field.h"

namespace peldor::collectionmgr {
namespace {

using base::json::Value;

// The value as a generic reader keeps it: objects with their members sorted, numbers as
// doubles. Fails only for a number beyond the double range.
base::Result<Value> asGeneric(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNumber: {
      // The trip through a double is what rounds large integers: 9007199254740993, which is 2^53 +
      // 1, becomes 9007199254740992.
      auto [number, err] = v.Float64();
      if (err) return {{}, err};
      std::string text;
      base::json::AppendFloat(text, number, 64);
      return {Value::Number(text), {}};
    }
    case Value::Kind::kArray: {
      std::vector<Value> items;
      items.reserve(v.items().size());
      for (const Value& item : v.items()) {
        auto [generic, err] = asGeneric(item);
        if (err) return {{}, err};
        items.push_back(std::move(generic));
      }
      return {Value::Array(std::move(items)), {}};
    }
    case Value::Kind::kObject: {
      std::vector<Value::Member> members;
      members.reserve(v.members().size());
      for (const Value::Member& member : v.members()) {
        auto [generic, err] = asGeneric(member.second);
        if (err) return {{}, err};
        members.emplace_back(member.first, std::move(generic));
      }
      // Names compare byte by byte, so "B" comes before "a". The stable sort leaves members of
      // equal name in the order they were parsed.
      std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
        return std::string_view(a.first) < std::string_view(b.first);
      });
      return {Value::Object(std::move(members)), {}};
    }
    default:
      return {v, {}};
  }
}

}  // namespace

base::Result<std::string> getRawDataInJrpcFormat(
    const statsprovider::client_bindings::stats::provider::Result& data) {
  const auto& logger = Loggers().Logger();
  auto [value, errors] = data.GetDataValue_();
  // The caller receives one fixed error without these texts, so the log is the only place where
  // the single causes appear.
  if (!errors.empty()) {
    for (const base::Error& err : errors) {
      logger.Error("An error occurred while getting naxt raw data value", plogger::Err(err));
    }
    return {{}, base::Error::New("Error encountered while getting naxt raw data value")};
  }
  auto [encoded, encodeErr] =
      dwixruntime::data::serializers::cleanjson::DataValueToJsonEncoder().Encode(value);
  if (encodeErr) {
    logger.Error("An error occurred while encoding data value to byte array.",
                 plogger::Err(encodeErr));
    return {{}, encodeErr};
  }
  auto [parsed, parseErr] = base::json::Parse(encoded);
  if (parseErr) {
    logger.Error("Unmarshall error occurred", plogger::Err(parseErr));
    return {{}, parseErr};
  }
  auto [output, genericErr] = asGeneric(parsed);
  if (genericErr) {
    logger.Error("Unmarshall error occurred", plogger::Err(genericErr));
    return {{}, genericErr};
  }
  // Members already in ascending order, so no sort is needed at this level.
  std::vector<Value::Member> result;
  result.emplace_back("output", std::move(output));
  std::vector<Value::Member> response;
  // The envelope does not pass through asGeneric, so a member added here must be put in its sorted
  // place by hand.
  response.emplace_back("id", Value::String("peldor-naxt-data-stream"));
  response.emplace_back("jsonrpc", Value::String("2.0"));
  response.emplace_back("result", Value::Object(std::move(result)));
  return {base::json::Write(Value::Object(std::move(response))), {}};
}

}  // namespace peldor::collectionmgr
