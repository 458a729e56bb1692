// The REST API's enumerations: texts that must be one of their type's values, compared exactly
// (case counts). Each type's values are listed once, in the document's order, which is the
// order the enumeration error names them in; the lists are built on first use and never change,
// so any number of requests read them without locking. An unknown value still decodes and
// encodes unchanged: only Validate (model.h) refuses it.
#pragma once

#include <string>
#include <vector>

#include "base/reflect/hooks.h"
#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "rest/models/validation.h"

namespace peldor::rest::models {

// ENABLED, DISABLED, EXPIRED.
struct AcqSpecStatus : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static const std::vector<std::string>& Values();
};
PELDOR_ENUM(AcqSpecStatus, "models")
PELDOR_HOOKS(AcqSpecStatus, EnumValuesHook<AcqSpecStatus>())

inline const AcqSpecStatus AcqSpecStatusENABLED{"ENABLED"};
inline const AcqSpecStatus AcqSpecStatusDISABLED{"DISABLED"};
inline const AcqSpecStatus AcqSpecStatusEXPIRED{"EXPIRED"};

// DEFAULT, CURRENT, DEPRECATED, EXPERIMENTAL, REMOVED.
struct CounterEditionStatus : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static const std::vector<std::string>& Values();
};
PELDOR_ENUM(CounterEditionStatus, "models")
PELDOR_HOOKS(CounterEditionStatus, EnumValuesHook<CounterEditionStatus>())

// The units of a metric: PERCENT, NUMBER, SECOND, ... (22 values).
struct MetricUnits : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static const std::vector<std::string>& Values();
};
PELDOR_ENUM(MetricUnits, "models")
PELDOR_HOOKS(MetricUnits, EnumValuesHook<MetricUnits>())

// EQUAL, EQUAL_ALL.
struct QueryCapabilities : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static const std::vector<std::string>& Values();
};
PELDOR_ENUM(QueryCapabilities, "models")
PELDOR_HOOKS(QueryCapabilities, EnumValuesHook<QueryCapabilities>())

// How a resource id is matched: EQUAL, ALL (empty: an exact match).
struct QueryPredicate : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static const std::vector<std::string>& Values();
};
PELDOR_ENUM(QueryPredicate, "models")
PELDOR_HOOKS(QueryPredicate, EnumValuesHook<QueryPredicate>())

inline const QueryPredicate QueryPredicateEQUAL{"EQUAL"};
inline const QueryPredicate QueryPredicateALL{"ALL"};

// RAW, ABSOLUTE, FRACTION, RATE, DELTA, LOGN.
struct SampleType : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static const std::vector<std::string>& Values();
};
PELDOR_ENUM(SampleType, "models")
PELDOR_HOOKS(SampleType, EnumValuesHook<SampleType>())

// The scale of a metric's units: YOTTA ... YOCTO, then YOBI ... KIBI (29 values).
struct UnitsFactor : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static const std::vector<std::string>& Values();
};
PELDOR_ENUM(UnitsFactor, "models")
PELDOR_HOOKS(UnitsFactor, EnumValuesHook<UnitsFactor>())

}  // namespace peldor::rest::models
