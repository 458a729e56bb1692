// The named text types of the provider protocol. Each is a plain string with a name of its own,
// so values this build does not know (a provider's new unit, a new edition status) pass through
// decoding, storing and encoding unchanged; the stores compare them byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/reflect/type_of.h"

namespace peldor::statsprovider {

// The common shape of the text types: built implicitly from text, since the type is its text.
template <class Self>
struct TextType : base::reflect::TextEnum {
  TextType() = default;
  TextType(std::string v) : TextEnum(std::move(v)) {}         // NOLINT
  TextType(const char* v) : TextEnum(v) {}                    // NOLINT
  TextType(std::string_view v) : TextEnum(std::string(v)) {}  // NOLINT

  const std::string& str() const { return value; }
  bool empty() const { return value.empty(); }

  friend bool operator==(const Self& a, const Self& b) { return a.value == b.value; }
  friend auto operator<=>(const Self& a, const Self& b) { return a.value <=> b.value; }
};

// A provider counter id (the provider's counter name).
struct CID : TextType<CID> {
  using TextType::TextType;
};
PELDOR_ENUM(CID, "statsprovider")

// A provider query id, assigned by the provider.
struct QueryID : TextType<QueryID> {
  using TextType::TextType;
};
PELDOR_ENUM(QueryID, "statsprovider")

// The status of a counter edition: "DEFAULT", "CURRENT", "DEPRECATED", "EXPERIMENTAL",
// "REMOVED"; the stores also accept the empty status.
struct CounterEditionStatus : TextType<CounterEditionStatus> {
  using TextType::TextType;
};
PELDOR_ENUM(CounterEditionStatus, "statsprovider")

// The sample type of an edition ("RAW", "ABSOLUTE", "FRACTION", "RATE", "DELTA", "LOG_N",
// "SIGMA_DELTA").
struct CounterType : TextType<CounterType> {
  using TextType::TextType;
};
PELDOR_ENUM(CounterType, "statsprovider")

// The unit of an edition ("PERCENT", "NUMBER", "SECOND", "BYTE", ...).
struct Unit : TextType<Unit> {
  using TextType::TextType;
};
PELDOR_ENUM(Unit, "statsprovider")

// The scale prefix of an edition ("KILO", "ONE", "MEBI", ...).
struct UnitFactor : TextType<UnitFactor> {
  using TextType::TextType;
};
PELDOR_ENUM(UnitFactor, "statsprovider")

// A roll-up kind offered by an edition; carried, never interpreted.
struct Rollup : TextType<Rollup> {
  using TextType::TextType;
};
PELDOR_ENUM(Rollup, "statsprovider")

// The query operations a resource-id definition supports: "EQUAL" or "EQUAL_ALL".
struct QueryCapabilities : TextType<QueryCapabilities> {
  using TextType::TextType;
};
PELDOR_ENUM(QueryCapabilities, "statsprovider")

inline const QueryCapabilities QueryCapabilitiesEqual{"EQUAL"};
inline const QueryCapabilities QueryCapabilitiesEqualAll{"EQUAL_ALL"};

// An error id tested by the API-error test.
struct APIErrorType : TextType<APIErrorType> {
  using TextType::TextType;
};
PELDOR_ENUM(APIErrorType, "statsprovider")

// An error id tested by the systemic-error test.
struct SystemicErrorType : TextType<SystemicErrorType> {
  using TextType::TextType;
};
PELDOR_ENUM(SystemicErrorType, "statsprovider")

// The id of a client profile on a QBX host.
struct ClientProfileID : TextType<ClientProfileID> {
  using TextType::TextType;
};
PELDOR_ENUM(ClientProfileID, "statsprovider")

}  // namespace peldor::statsprovider
