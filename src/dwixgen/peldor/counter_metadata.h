// Bindings of the counter-metadata service "com.tuvora.peldor.counter_metadata": a client reads
// the metadata editions of one counter. The operations, in definition order, each declaring
// error, invalid_argument, not_found, unauthenticated and unauthorized:
//
//   "list"        ("cid", then "filter": CounterMetadataFilterSpec, optional)
//                                            -> [CounterMetadataInfo], every edition or those of
//                                               one edition status
//   "get_default" ("cid")                    -> [CounterMetadataInfo], the default editions
//   "get"         ("cid", then "mid")        -> CounterMetadataInfo, one edition
//
// The skeleton (api_skeleton.h) checks kinds, not values: a metadata id that is no number, or a
// status outside its enumeration, reaches the provider unchanged, and refusing it is the
// provider's task.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "dwixgen/peldor/package_types.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/provider.h"

namespace peldor::dwixgen::peldor {

// The status of an edition as its provider reports it. Other texts pass through both ways, as
// they do for every enumeration below.
struct CounterMetadataCounterEditionStatusEnum : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static constexpr std::string_view kId =
      "com.tuvora.peldor.counter_metadata.counter_edition_status";
  static constexpr std::string_view kValues[] = {"DEFAULT", "CURRENT", "DEPRECATED", "EXPERIMENTAL",
                                                 "REMOVED"};
  static bool CounterMetadataCounterEditionStatusEnum_(std::string_view text) {
    return dwixruntime::bindings::IsEnumValue<CounterMetadataCounterEditionStatusEnum>(text);
  }
};
PELDOR_ENUM(CounterMetadataCounterEditionStatusEnum, "peldor")

// How a counter's samples are taken.
struct CounterMetadataSampleTypeEnum : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static constexpr std::string_view kId = "com.tuvora.peldor.counter_metadata.sample_type";
  static constexpr std::string_view kValues[] = {"RAW",  "ABSOLUTE", "FRACTION",
                                                 "RATE", "DELTA",    "LOGN"};
  static bool CounterMetadataSampleTypeEnum_(std::string_view text) {
    return dwixruntime::bindings::IsEnumValue<CounterMetadataSampleTypeEnum>(text);
  }
};
PELDOR_ENUM(CounterMetadataSampleTypeEnum, "peldor")

// The units of a counter's values.
struct CounterMetadataMetricUnitsEnum : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static constexpr std::string_view kId = "com.tuvora.peldor.counter_metadata.metric_units";
  // clang-format off
  static constexpr std::string_view kValues[] = {
      "PERCENT", "NUMBER", "SECOND", "HERTZ",
      "METER", "METERSPERSECOND", "METERSPERSECONDSQUARED",
      "BYTE", "BIT", "BYTESPERSECOND", "BITSPERSECOND",
      "KILOGRAM", "GRAM", "CELSIUS", "KELVIN",
      "JOULE", "WATT", "VOLT", "AMPERE", "VOLTAMPERE", "CANDELA", "MOLE"};
  // clang-format on
  static bool CounterMetadataMetricUnitsEnum_(std::string_view text) {
    return dwixruntime::bindings::IsEnumValue<CounterMetadataMetricUnitsEnum>(text);
  }
};
PELDOR_ENUM(CounterMetadataMetricUnitsEnum, "peldor")

// The factor applied to the units: decimal and binary prefixes. "PIKO" is the wire spelling.
struct CounterMetadataUnitsFactorEnum : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static constexpr std::string_view kId = "com.tuvora.peldor.counter_metadata.units_factor";
  static constexpr std::string_view kValues[] = {
      "YOTTA", "ZETTA", "EXA",   "PETA",  "TERA",  "GIGA", "MEGA", "KILO",  "HECTO", "DECA",
      "ONE",   "DECI",  "CENTI", "MILLI", "MICRO", "NANO", "PIKO", "FEMTO", "ATTO",  "ZEPTO",
      "YOCTO", "YOBI",  "ZEBI",  "EXBI",  "PEBI",  "TEBI", "GIBI", "MEBI",  "KIBI"};
  static bool CounterMetadataUnitsFactorEnum_(std::string_view text) {
    return dwixruntime::bindings::IsEnumValue<CounterMetadataUnitsFactorEnum>(text);
  }
};
PELDOR_ENUM(CounterMetadataUnitsFactorEnum, "peldor")

// One metadata edition of a counter. "scale", "user_info" and "pid" are optional; the other
// five fields are always written.
struct CounterMetadataInfo : dwixruntime::bindings::LoggedStructureOf<CounterMetadataInfo> {
  std::string Cid;
  // The edition's metadata id, in decimal.
  std::string Mid;
  CounterMetadataCounterEditionStatusEnum Status;
  CounterMetadataSampleTypeEnum Type_;
  CounterMetadataMetricUnitsEnum Units;
  std::optional<CounterMetadataUnitsFactorEnum> Scale;
  // Qualified: the field bears its type's name.
  std::optional<::peldor::dwixgen::peldor::UserInfo> UserInfo;
  // The provider of the edition.
  std::optional<std::string> Pid;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(CounterMetadataInfo, "peldor", PELDOR_FIELD(Cid, ""), PELDOR_FIELD(Mid, ""),
              PELDOR_FIELD(Status, ""), PELDOR_FIELD(Type_, ""), PELDOR_FIELD(Units, ""),
              PELDOR_FIELD(Scale, ""), PELDOR_FIELD(UserInfo, ""), PELDOR_FIELD(Pid, ""))

// Which editions "list" answers: those of one edition status; null: all.
struct CounterMetadataFilterSpec
    : dwixruntime::bindings::LoggedStructureOf<CounterMetadataFilterSpec> {
  std::optional<CounterMetadataCounterEditionStatusEnum> Status;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(CounterMetadataFilterSpec, "peldor", PELDOR_FIELD(Status, ""))

dwixruntime::bindings::BindingTypePtr CounterMetadataInfoBindingType();
dwixruntime::bindings::BindingTypePtr CounterMetadataFilterSpecBindingType();

// The counter-metadata implementation. Errors as for every provider (provider_call.h).
class CounterMetadataProvider {
 public:
  virtual ~CounterMetadataProvider() = default;
  virtual base::Result<CounterMetadataInfo> Get(
      const std::string& cid, const std::string& mid,
      const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
  virtual base::Result<std::vector<CounterMetadataInfo>> GetDefault(
      const std::string& cid, const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
  virtual base::Result<std::vector<CounterMetadataInfo>> List(
      const std::string& cid, const std::optional<CounterMetadataFilterSpec>& filter,
      const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

std::shared_ptr<dwixruntime::core::ApiInterface> NewCounterMetadataApiInterface(
    std::shared_ptr<CounterMetadataProvider> impl);

}  // namespace peldor::dwixgen::peldor
