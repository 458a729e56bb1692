/*
 * Holds the value lists that enumeration texts are checked against. Each function returns a
 * reference to a function-local static vector, which C++ builds once on the first call, even when
 * several threads make that call together. EnumValuesHook stores the function's address, and the
 * validator reaches the list through it. Changing an entry changes which texts are accepted, and
 * changing the order changes the error text clients see.
 */
#include "rest/models/enums.h"

namespace peldor::rest::models {

const std::vector<std::string>& AcqSpecStatus::Values() {
  // The AcqSpecStatus constants in enums.h repeat these texts, so an entry changed here must be
  // changed there too.
  static const std::vector<std::string> values{"ENABLED", "DISABLED", "EXPIRED"};
  return values;
}

const std::vector<std::string>& CounterEditionStatus::Values() {
  static const std::vector<std::string> values{"DEFAULT", "CURRENT", "DEPRECATED", "EXPERIMENTAL",
                                               "REMOVED"};
  return values;
}

const std::vector<std::string>& MetricUnits::Values() {
  static const std::vector<std::string> values{"PERCENT",
                                               "NUMBER",
                                               "SECOND",
                                               "HERTZ",
                                               "METER",
                                               "METERSPERSECOND",
                                               "METERSPERSECONDSQUARED",
                                               "BYTE",
                                               "BIT",
                                               "BYTESPERSECOND",
                                               "BITSPERSECOND",
                                               "KILOGRAM",
                                               "GRAM",
                                               "CELSIUS",
                                               "KELVIN",
                                               "JOULE",
                                               "WATT",
                                               "VOLT",
                                               "AMPERE",
                                               "VOLTAMPERE",
                                               "CANDELA",
                                               "MOLE"};
  return values;
}

const std::vector<std::string>& QueryCapabilities::Values() {
  // The second entry differs from that of QueryPredicate: ALL is refused here and EQUAL_ALL is
  // refused there.
  static const std::vector<std::string> values{"EQUAL", "EQUAL_ALL"};
  return values;
}

const std::vector<std::string>& QueryPredicate::Values() {
  static const std::vector<std::string> values{"EQUAL", "ALL"};
  return values;
}

const std::vector<std::string>& SampleType::Values() {
  static const std::vector<std::string> values{"RAW",  "ABSOLUTE", "FRACTION",
                                               "RATE", "DELTA",    "LOGN"};
  return values;
}

const std::vector<std::string>& UnitsFactor::Values() {
  // The decimal factors run from largest to smallest around ONE, followed by the binary ones.
  // Matching is exact, so clients must send the spelling used here, as with PIKO.
  static const std::vector<std::string> values{
      "YOTTA", "ZETTA", "EXA",   "PETA",  "TERA",  "GIGA", "MEGA", "KILO",  "HECTO", "DECA",
      "ONE",   "DECI",  "CENTI", "MILLI", "MICRO", "NANO", "PIKO", "FEMTO", "ATTO",  "ZEPTO",
      "YOCTO", "YOBI",  "ZEBI",  "EXBI",  "PEBI",  "TEBI", "GIBI", "MEBI",  "KIBI"};
  return values;
}

}  // namespace peldor::rest::models
