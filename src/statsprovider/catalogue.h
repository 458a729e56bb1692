// The counter catalogue as a provider lists it: counters (StatsCounter), the levels of their
// resource-id schemas (ResourceIDDef) and their editions (CounterMetadata), with the
// human-readable texts that come with each. The records are the JSON wire form of the provider
// API (keys in the field tags); they are plain values owned by whoever holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "pcommon/rsrc_type.h"
#include "statsprovider/text_types.h"

namespace peldor::statsprovider {

// The tagged optional value of the dwix JSON form: {"OPTIONAL": value}. The member has a
// trailing underscore only because C++ keeps a member from sharing its class's name.
struct Optional {
  base::reflect::Any Optional_;
};
PELDOR_RECORD(Optional, "statsprovider", PELDOR_FIELD(Optional_, R"(json:"OPTIONAL")"))

// A message of the provider API.
struct LocalizableMessage {
  std::string ID;
  std::string DefaultMessage;
  std::vector<std::string> Args;
  statsprovider::Optional Localized;
  statsprovider::Optional Params;
};
PELDOR_RECORD(LocalizableMessage, "statsprovider", PELDOR_FIELD(ID, R"(json:"id")"),
              PELDOR_FIELD(DefaultMessage, R"(json:"default_message")"),
              PELDOR_FIELD(Args, R"(json:"args")"), PELDOR_FIELD(Localized, R"(json:"localized")"),
              PELDOR_FIELD(Params, R"(json:"params")"))

// The human-readable part of a catalogue entry.
struct UserInfo {
  LocalizableMessage Label;
  LocalizableMessage Description;
};
PELDOR_RECORD(UserInfo, "statsprovider", PELDOR_FIELD(Label, R"(json:"label")"),
              PELDOR_FIELD(Description, R"(json:"description")"))

// One value paired with its texts. GetUserInfo returns copies of the texts.
struct CounterTypeInfo {
  statsprovider::CounterType CounterType;
  LocalizableMessage Label;
  LocalizableMessage Description;
  UserInfo GetUserInfo() const { return {Label, Description}; }
};
PELDOR_RECORD(CounterTypeInfo, "statsprovider", PELDOR_FIELD(CounterType, R"(json:"type")"),
              PELDOR_FIELD(Label, R"(json:"label")"),
              PELDOR_FIELD(Description, R"(json:"description")"))

struct UnitInfo {
  statsprovider::Unit Unit;
  LocalizableMessage Label;
  LocalizableMessage Description;
  UserInfo GetUserInfo() const { return {Label, Description}; }
};
PELDOR_RECORD(UnitInfo, "statsprovider", PELDOR_FIELD(Unit, R"(json:"unit")"),
              PELDOR_FIELD(Label, R"(json:"label")"),
              PELDOR_FIELD(Description, R"(json:"description")"))

struct UnitFactorInfo {
  statsprovider::UnitFactor UnitFactor;
  LocalizableMessage Label;
  LocalizableMessage Description;
  UserInfo GetUserInfo() const { return {Label, Description}; }
};
PELDOR_RECORD(UnitFactorInfo, "statsprovider", PELDOR_FIELD(UnitFactor, R"(json:"unit_factor")"),
              PELDOR_FIELD(Label, R"(json:"label")"),
              PELDOR_FIELD(Description, R"(json:"description")"))

struct RollupInfo {
  statsprovider::Rollup Rollup;
  LocalizableMessage Label;
  LocalizableMessage Description;
  UserInfo GetUserInfo() const { return {Label, Description}; }
};
PELDOR_RECORD(RollupInfo, "statsprovider", PELDOR_FIELD(Rollup, R"(json:"rollup")"),
              PELDOR_FIELD(Label, R"(json:"label")"),
              PELDOR_FIELD(Description, R"(json:"description")"))

struct ResourceIDTypeInfo {
  pcommon::RsrcType Type;
  LocalizableMessage Label;
  LocalizableMessage Description;
  UserInfo GetUserInfo() const { return {Label, Description}; }
};
PELDOR_RECORD(ResourceIDTypeInfo, "statsprovider", PELDOR_FIELD(Type, R"(json:"type")"),
              PELDOR_FIELD(Label, R"(json:"label")"),
              PELDOR_FIELD(Description, R"(json:"description")"))

// One level of a counter's resource-id schema. Key "@self" names the provider itself; Parent is
// the key of the parent level, empty for a root level, "@self" for the provider.
struct ResourceIDDef {
  std::string Key;
  ResourceIDTypeInfo TypeInfo;
  std::string Parent;
  statsprovider::QueryCapabilities QueryOptions;
  LocalizableMessage Label;
  LocalizableMessage Description;
  UserInfo GetUserInfo() const { return {Label, Description}; }
};
PELDOR_RECORD(ResourceIDDef, "statsprovider", PELDOR_FIELD(Key, R"(json:"key")"),
              PELDOR_FIELD(TypeInfo, R"(json:"type_info")"),
              PELDOR_FIELD(Parent, R"(json:"parent")"),
              PELDOR_FIELD(QueryOptions, R"(json:"query_options")"),
              PELDOR_FIELD(Label, R"(json:"label")"),
              PELDOR_FIELD(Description, R"(json:"description")"))

// One edition of a counter; Mid is the edition (metadata) id.
struct CounterMetadata {
  std::int64_t Mid = 0;
  CounterEditionStatus Status;
  statsprovider::CounterTypeInfo CounterTypeInfo;
  statsprovider::UnitInfo UnitInfo;
  statsprovider::UnitFactorInfo UnitFactorInfo;
  std::vector<RollupInfo> Rollups;
  LocalizableMessage Label;
  LocalizableMessage Description;
  UserInfo GetUserInfo() const { return {Label, Description}; }
};
PELDOR_RECORD(CounterMetadata, "statsprovider", PELDOR_FIELD(Mid, R"(json:"id")"),
              PELDOR_FIELD(Status, R"(json:"status")"),
              PELDOR_FIELD(CounterTypeInfo, R"(json:"type_info")"),
              PELDOR_FIELD(UnitInfo, R"(json:"unit_info")"),
              PELDOR_FIELD(UnitFactorInfo, R"(json:"unit_factor_info")"),
              PELDOR_FIELD(Rollups, R"(json:"rollups")"), PELDOR_FIELD(Label, R"(json:"label")"),
              PELDOR_FIELD(Description, R"(json:"description")"))

// The limits the counter validator enforces (validators.h): schema entries and editions.
inline constexpr int maxLenRids = 50;
inline constexpr int maxLenMetas = 100;

// One counter of a provider's catalogue: its schema levels in order and its editions.
struct StatsCounter {
  CID Cid;
  std::string Metric;
  std::vector<ResourceIDDef> RsrcIDSchema;
  std::vector<CounterMetadata> Metadata;

  // Appends a root level: that key and type, an empty parent, query options "EQUAL", no texts.
  void AddRootRsrcIdDef(std::string key, pcommon::RsrcType rsrcType);
  // True when the schema is empty or none of its levels has a non-provider first-class type
  // ("VM", "DVS"): the counter describes the provider itself, whose own level must be added.
  bool IsProviderRsrcIdDefRequired() const;
};
PELDOR_RECORD(StatsCounter, "statsprovider", PELDOR_FIELD(Cid, R"(json:"id")"),
              PELDOR_FIELD(Metric, R"(json:"metric")"),
              PELDOR_FIELD(RsrcIDSchema, R"(json:"rsrc_id_schema")"),
              PELDOR_FIELD(Metadata, R"(json:"editions")"))

}  // namespace peldor::statsprovider
