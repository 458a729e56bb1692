// Matching property values against a filter: equality, conversions of a match text to the
// property's type, shell patterns, list values, and whole property lists.
#include "torvane/property/filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "torvane/dal25/types/arrays.h"
#include "torvane/dal25/types/host_data.h"
#include "torvane/dal25/types/option_value.h"
#include "torvane/dal25/types/vm_data.h"
#include "torvane/property/pattern.h"

namespace peldor::torvane::property {
namespace {

// The value is stored under the deduced type T, and the matching goes by that type. Texts are
// therefore passed as std::string, because a bare literal would deduce a character pointer, and
// numbers are spelled with their exact width, as in std::int16_t{-7} or 0.1f.
template <class T>
types::DynamicProperty Prop(std::string name, T value) {
  types::DynamicProperty p;
  p.Name = std::move(name);
  // The type and the object must come from the same T, since the matching code casts the held
  // address according to the type. T is deduced by value, so a const argument such as `powered_on`
  // is still stored as its plain type.
  p.Val.Set(base::reflect::TypeOf<T>(), std::make_shared<T>(std::move(value)));
  return p;
}

// Each case carries its own filter, so no entry leaks from one case into the next.
struct MatchCase {
  const char* what;
  Filter filter;
  types::DynamicProperty prop;
  bool want;
};

TEST(Filter, MatchProperty) {
  // An enumeration is a type of its own, not std::string, so a match text reaches it through
  // TextOf, while an equal enumeration value matches through DeepEqual.
  const types::VirtualMachinePowerState powered_on{"poweredOn"};
  types::CustomFieldStringValue gold;
  // Key 5 and value "gold" give the text "5:gold", which the cases match once literally and once
  // as "5:*".
  gold.Key = 5;
  gold.Value = "gold";
  // Against "be*" the first element fails and the second matches, which is enough for the list;
  // "g*" fails on both.
  const types::ArrayOfString names{{"alpha", "beta"}};
  // The surprising results come from conversions that ignore parse errors: "yes" is no boolean
  // text and reads as false, so it equals false, and "many" reads as 0. Out-of-range numbers keep
  // the nearest bound, 2147483647 for the int32 case and infinity for "1e999". The int32 1 does
  // not match the text "1", because only a match text is converted, not a match number. The "*"
  // against a CustomFieldDef fails since that record yields no text to match.
  const MatchCase cases[] = {
      {"star matches any text", Filter().Set("name", "*"), Prop("name", std::string("x/y")), true},
      {"star matches the empty text", Filter().Set("name", "*"), Prop("name", std::string()), true},
      {"pattern against an enumeration", Filter().Set("runtime.powerState", "powered*"),
       Prop("runtime.powerState", powered_on), true},
      {"pattern against another enumeration value", Filter().Set("runtime.powerState", "powered*"),
       Prop("runtime.powerState", types::VirtualMachinePowerState{"suspended"}), false},
      {"enumeration as match value", Filter().Set("runtime.powerState", powered_on),
       Prop("runtime.powerState", powered_on), true},
      {"star does not cross a slash", Filter().Set("name", "a*"), Prop("name", std::string("a/b")),
       false},
      {"question mark does not match a slash", Filter().Set("name", "a?b"),
       Prop("name", std::string("a/b")), false},
      {"malformed pattern matches nothing", Filter().Set("name", "["),
       Prop("name", std::string("x")), false},
      {"equal texts that are a malformed pattern", Filter().Set("name", "a["),
       Prop("name", std::string("a[")), true},
      {"pattern must match the whole text", Filter().Set("name", "esx"),
       Prop("name", std::string("esx-1")), false},
      {"bool false matches yes", Filter().Set("runtime.inMaintenanceMode", "yes"),
       Prop("runtime.inMaintenanceMode", false), true},
      {"bool false matches 0", Filter().Set("runtime.inMaintenanceMode", "0"),
       Prop("runtime.inMaintenanceMode", false), true},
      {"bool false does not match t", Filter().Set("runtime.inMaintenanceMode", "t"),
       Prop("runtime.inMaintenanceMode", false), false},
      {"bool true matches True", Filter().Set("runtime.inMaintenanceMode", "True"),
       Prop("runtime.inMaintenanceMode", true), true},
      {"int32 clamps an out-of-range text", Filter().Set("summary.config.port", "99999999999"),
       Prop("summary.config.port", std::numeric_limits<std::int32_t>::max()), true},
      {"int16 reads decimal text", Filter().Set("key", "-7"), Prop("key", std::int16_t{-7}), true},
      {"unparsable text counts as zero", Filter().Set("count", "many"),
       Prop("count", std::int64_t{0}), true},
      {"int64 compares the value", Filter().Set("count", "12"), Prop("count", std::int64_t{13}),
       false},
      {"float32 at its precision", Filter().Set("usage", "0.1"), Prop("usage", 0.1f), true},
      {"float64 out of range is infinity", Filter().Set("usage", "1e999"),
       Prop("usage", std::numeric_limits<double>::infinity()), true},
      {"custom field text value", Filter().Set("customValue", "5:gold"), Prop("customValue", gold),
       true},
      {"custom field by pattern", Filter().Set("customValue", "5:*"), Prop("customValue", gold),
       true},
      {"record as match value", Filter().Set("customValue", gold), Prop("customValue", gold), true},
      {"list with one matching element", Filter().Set("alias", "be*"), Prop("alias", names), true},
      {"list without a matching element", Filter().Set("alias", "g*"), Prop("alias", names), false},
      {"number match value against text", Filter().Set("name", std::int32_t{1}),
       Prop("name", std::string("1")), false},
      {"reference by its text", Filter().Set("parent", "Folder:group-*"),
       Prop("parent", types::ManagedObjectReference{"Folder", "group-1"}), true},
      {"text against a record without text form", Filter().Set("field", "*"),
       Prop("field", types::CustomFieldDef{}), false},
      {"property not in the filter", Filter().Set("name", "*"), Prop("other", std::string("x")),
       false},
  };
  for (const MatchCase& c : cases) {
    // The description is printed on failure, as the filter and property have no readable form of
    // their own here.
    EXPECT_EQ(c.filter.MatchProperty(c.prop), c.want) << c.what;
  }
}

// The name is in the filter and "*" would accept any text, so the false result can only come from
// the check for a missing value.
TEST(Filter, AbsentValueNeverMatches) {
  types::DynamicProperty unset;
  unset.Name = "name";
  EXPECT_FALSE(Filter().Set("name", "*").MatchProperty(unset));
}

TEST(Filter, PropertyListsAndObjectContents) {
  Filter f;
  f.Set("name", "esx-*").Set("runtime.powerState", "poweredOn");
  // Builds one host's content; the property order is kept as given, which the last host relies on.
  auto host = [](std::string id, std::vector<types::DynamicProperty> props) {
    types::ObjectContent o;
    o.Obj = {"HostSystem", std::move(id)};
    o.PropSet = std::move(props);
    return o;
  };
  const types::HostSystemPowerState on{"poweredOn"};
  // With two entries in the filter, host-1 has both properties and matches. The second host lacks
  // the power state, so its count is 1 against 2. The third has both, but "other" fails "esx-*".
  // The fourth lists them in reverse and still matches, as each property is looked up by name.
  std::vector<types::ObjectContent> contents = {
      host("host-1", {Prop("name", std::string("esx-1")), Prop("runtime.powerState", on)}),
      host("host-2", {Prop("name", std::string("esx-2"))}),
      host("host-3", {Prop("name", std::string("other")), Prop("runtime.powerState", on)}),
      host("host-4", {Prop("runtime.powerState", on), Prop("name", std::string("esx-4"))}),
  };
  EXPECT_TRUE(f.MatchPropertyList(contents[0].PropSet));
  EXPECT_FALSE(f.MatchPropertyList(contents[1].PropSet)) << "one of two entries";
  // The references must come out in the order of the contents, host-1 before host-4.
  EXPECT_EQ(f.MatchObjectContent(contents),
            (std::vector<types::ManagedObjectReference>{{"HostSystem", "host-1"},
                                                        {"HostSystem", "host-4"}}));
  auto keys = f.Keys();
  // Sorting keeps the expectation independent of the order in which Keys returns the paths.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "runtime.powerState"}));
}

// Calls the matcher directly, without the filter's equality check and its shortcut for a lone "*".
TEST(MatchPattern, ShellSyntax) {
  // The two bytes c3 a9 form one character, so a single "?" takes both; that literal is split
  // because the "c" after it would otherwise be read as part of the hex escape. In "[]a]" the "]"
  // comes first and cannot close an empty class, so the pattern is malformed. "*x[" fails on "x"
  // although its readable part would fit, because one bad chunk spoils the whole pattern.
  struct Case {
    const char* pattern;
    const char* name;
    bool want;
  } cases[] = {
      {"abc", "abc", true},
      {"*", "", true},
      {"a*c", "abbbc", true},
      {"a*/b", "abc/b", true},
      {"a*/b", "a/c/b", false},
      {"a*b*c*d", "axbxcxd", true},
      {"a?c", "abc", true},
      {"a?c",
       "a\xc3\xa9"
       "c",
       true},
      {"[a-c]x", "bx", true},
      {"[^a-c]x", "bx", false},
      {"[^a-c]x", "dx", true},
      {"[\\]]", "]", true},
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"[]a]", "]", false},
      {"[-]", "-", false},
      {"[a-", "a", false},
      {"a\\", "a", false},
      {"*x[", "x", false},
  };
  for (const Case& c : cases) {
    // Both strings are printed, since these cases have no description.
    EXPECT_EQ(MatchPattern(c.pattern, c.name), c.want) << c.pattern << " " << c.name;
  }
}

}  // namespace
}  // namespace peldor::torvane::property
