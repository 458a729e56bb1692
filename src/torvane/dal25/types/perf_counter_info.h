// The description of one performance counter of the management server, with the dotted name the
// counter is known by ("cpu.usage.average").
#pragma once

#include <cstdint>
#include <string>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/extern.h"

namespace peldor::torvane::dal25::types {

struct Description {
  std::string Label;
  std::string Summary;
};
PELDOR_RECORD(Description, "types", PELDOR_FIELD(Label, R"(xml:"label")"),
              PELDOR_FIELD(Summary, R"(xml:"summary")"))

struct ElementDescription : Description {
  std::string Key;
};
PELDOR_RECORD(ElementDescription, "types", PELDOR_BASE(Description, ""),
              PELDOR_FIELD(Key, R"(xml:"key")"))

// Any element description: an ElementDescription, or a record that extends it, held by
// reference.
struct BaseElementDescription : base::reflect::Interface {};
PELDOR_INTERFACE(BaseElementDescription, "types")

// The key of the element description a holder holds; empty when it holds none.
std::string ElementKey(const BaseElementDescription& d);

struct PerfSummaryType : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(PerfSummaryType, "types")

struct PerfCounterInfo {
  std::int32_t Key = 0;
  BaseElementDescription NameInfo;
  BaseElementDescription GroupInfo;
  PerfSummaryType RollupType;

  // The group's key, ".", the name's key, "." and the rollup type.
  std::string Name() const;
};
PELDOR_RECORD(PerfCounterInfo, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(NameInfo, R"(xml:"nameInfo,typeattr")"),
              PELDOR_FIELD(GroupInfo, R"(xml:"groupInfo,typeattr")"),
              PELDOR_FIELD(RollupType, R"(xml:"rollupType")"))

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_PERF_COUNTER_INFO_RECORDS(X)        \
  X(::peldor::torvane::dal25::types::Description)        \
  X(::peldor::torvane::dal25::types::ElementDescription) \
  X(::peldor::torvane::dal25::types::PerfCounterInfo)
PELDOR_DAL25_PERF_COUNTER_INFO_RECORDS(PELDOR_DAL25_EXTERN)
