// How the manager writes records into its log records: their JSON form under a key.
#pragma once

#include <string>
#include <utility>

#include "base/json/encode.h"
#include "dbs/records/acqspec.h"
#include "plogger/field.h"
#include "plogger/plogger.h"

namespace peldor::acqspecmgr {

// `value` as JSON under `key`; "null" should the value not encode, so that the field always
// holds one JSON value.
template <class T>
plogger::Field jsonField(std::string key, const T& value) {
  auto [json, err] = base::json::Marshal(value);
  return plogger::Any(std::move(key), err ? "null" : std::move(json));
}

plogger::Field specField(std::string key, const dbs::AcqSpec& spec);

// A debug record `message` with the spec under `key`; the spec is encoded only when debug
// records are written.
void debugSpec(plogger::Message message, std::string key, const dbs::AcqSpec& spec);

}  // namespace peldor::acqspecmgr
