// Test helpers for the round trip of records (records_round_trip_test.cc): each record of the
// package joins it twice, with every optional field set and with every one unset, by
//
//   INSTANTIATE_TEST_SUITE_P(AcqSpecs, RecordRoundTripTest, ::testing::ValuesIn(AcqSpecsRecords()),
//                            [](const auto& c) { return c.param.name; });
//
// in a test file of the same program, where AcqSpecsRecords() lists Case("AcqSpecsInfo_set", ...)
// and its sisters.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/gofmt/rfc3339.h"
#include "dwixlib/dwix/std/localizable_message.h"
#include "dwixruntime/bindings/binding_type.h"

namespace peldor::dwixgen::peldor {

struct RecordCase {
  std::string name;
  std::shared_ptr<const dwixruntime::bindings::Structure> record;
};

inline void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

template <class Record>
RecordCase Case(std::string name, Record record) {
  return {std::move(name), std::make_shared<const Record>(std::move(record))};
}

class RecordRoundTripTest : public ::testing::TestWithParam<RecordCase> {};

// A standard localizable message with every optional field unset.
inline dwixlib::dwix::std_::LocalizableMessage BareMessage(std::string id) {
  dwixlib::dwix::std_::LocalizableMessage m;
  m.Id = std::move(id);
  m.DefaultMessage = "text of " + m.Id;
  m.Args = std::vector<std::string>{};
  return m;
}

// A standard localizable message with every optional field set, its parameter's too.
inline dwixlib::dwix::std_::LocalizableMessage FullMessage(std::string id) {
  namespace std_ = dwixlib::dwix::std_;
  std_::LocalizableMessage m = BareMessage(std::move(id));
  m.Args = std::vector<std::string>{"a", ""};
  std_::LocalizationParam inner;
  inner.S = "deep";
  auto nested = std::make_shared<std_::NestedLocalizableMessage>();
  nested->Id = "nested.id";
  nested->Params = std::map<std::string, std_::LocalizationParam>{{"x", inner}};
  std_::LocalizationParam param;
  param.S = "s";
  param.Dt = base::gofmt::ParseRFC3339("2024-05-01T12:34:56.789Z").value;
  param.I = -3;
  param.D = 2.5;
  param.L = nested;
  param.Format = std_::LocalizationParamDateTimeFormatEnum("FULL_TIME");
  param.Precision = 2;
  m.Params = std::map<std::string, std_::LocalizationParam>{{"p", param}};
  m.Localized = "localized " + m.Id;
  return m;
}

}  // namespace peldor::dwixgen::peldor
