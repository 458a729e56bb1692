/*
 * Runs JSON bodies through decoding and ValidateNewAcqSpec and compares the outcome as text, so
 * each table row is a body and the message expected for it. Check does the decoding and also
 * verifies the payload and its code, while Spec builds bodies that are valid apart from the part a
 * row wants to break. A fake clock fixes the current time, which makes the expiration limits
 * exact. A null spec cannot be written as a body, so it is tested directly.
 */
#include "rest/acq_spec_validation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "acqspecmgr/validation.h"
#include "base/clock/clock.h"
#include "rest/models/model.h"

namespace peldor::rest {
namespace {

// The refusal's text, checked to carry the bad-input code; "ok" when the spec passes.
std::string Check(std::string_view body, const base::Clock& clock, bool newSpec = true) {
  // Each way to go wrong gets its own prefix, so a mismatch in a row tells whether decoding, the
  // payload type, the code or the rule itself was at fault.
  models::AcqSpec spec;
  if (base::Error err = models::UnmarshalBinary(body, spec)) return "decode: " + err.Text();
  base::Error err = ValidateNewAcqSpec(&spec, newSpec, clock);
  if (!err) return "ok";
  const auto* refusal = err.As<acqspecmgr::acqSpecError>();
  if (refusal == nullptr) return "not an acqSpecError: " + err.Text();
  if (refusal->Code != "Error: Bad input") return "code " + refusal->Code + ": " + err.Text();
  return err.Text();
}

// A spec that passes, with `resources` and `rest` spliced in.
std::string Spec(std::string_view resources, std::string_view rest = R"("interval":12)") {
  // The counters are fixed to a valid cid. `rest` replaces the default interval as a whole, so a
  // row that passes its own must repeat "interval" or be refused for lacking it, as the "no
  // interval" row does on purpose.
  return R"({"counters":{"cid_mid":{"cid":"cpu.usage"}},"resources":)" + std::string(resources) +
         "," + std::string(rest) + "}";
}

// A resource that breaks no rule: it has a type and an id and leaves the predicate empty, which
// means an exact match.
constexpr std::string_view kHost = R"([{"type":"HOST","id_value":"host-1","scheme":"moid"}])";

TEST(ValidateNewAcqSpecTest, FirstBrokenRuleIsTheRefusal) {
  // Nothing moves this clock, so the rows can test both edges: 1714566895 is one second too early,
  // 1714566896 is just accepted, and 100000000000 is the last value allowed.
  base::FakeClock clock;  // now: 1714566896
  struct Case {
    std::string name;
    std::string body;
    std::string want;
  };
  // The two counter refusals share this opening and differ in their ending, "provided" or "can not
  // be empty".
  const std::string counterPrefix = "Invalid CounterSpec - Both Counters.CidMid.Cid and ";
  // Several rows break two rules at once to pin the order: a key is reported before an empty type,
  // an interval before missing counters, and a missing id before a bad type, whichever of the two
  // elements comes first. The label GW_SPAN shows that "ALL" is not limited to VM.
  const Case cases[] = {
      {"a valid spec", Spec(kHost), "ok"},
      {"an id", Spec(kHost, R"("interval":12,"id":"5")"), "AcqSpec ID should be empty"},
      {"expiration 0", Spec(kHost, R"("interval":12,"expiration":0)"), "ok"},
      {"expiration a second ago", Spec(kHost, R"("interval":12,"expiration":1714566895)"),
       "Invalid Expiration"},
      {"expiration now", Spec(kHost, R"("interval":12,"expiration":1714566896)"), "ok"},
      {"expiration at the limit", Spec(kHost, R"("interval":12,"expiration":100000000000)"), "ok"},
      {"expiration beyond the limit", Spec(kHost, R"("interval":12,"expiration":100000000001)"),
       "Invalid Expiration"},
      {"interval 60", Spec(kHost, R"("interval":60)"), "ok"},
      {"interval 25", Spec(kHost, R"("interval":25)"), "Invalid Interval"},
      {"interval 45", Spec(kHost, R"("interval":45)"), "Invalid Interval"},
      {"interval 120", Spec(kHost, R"("interval":120)"), "Invalid Interval"},
      {"no interval", Spec(kHost, R"("memo_":"m")"), "Invalid Interval"},
      {"interval checked before counters", R"({"interval":0})", "Invalid Interval"},
      {"no counters", R"({"interval":12,"resources":[]})", "AcqSpec.Counters can not be empty"},
      {"cid and set", R"({"interval":12,"counters":{"cid_mid":{"cid":"c"},"set_id":"3"}})",
       counterPrefix + "Counters.SetId provided"},
      {"mid alone", R"({"interval":12,"counters":{"cid_mid":{"mid":"7"}}})",
       counterPrefix + "Counters.SetId can not be empty"},
      {"empty counters", R"({"interval":12,"counters":{}})",
       counterPrefix + "Counters.SetId can not be empty"},
      {"set alone", R"({"interval":12,"counters":{"set_id":"3"},"resources":[]})", "ok"},
      {"no resources", R"({"interval":12,"counters":{"set_id":"3"}})",
       "AcqSpec.Resources can not be empty"},
      {"empty resources", Spec("[]"), "ok"},
      {"null resource", Spec(R"([{"type":"HOST","id_value":"h"},null])"),
       "Invalid Resource - Resource is null"},
      {"key with an empty type", Spec(R"([{"key":"k","id_value":"h"}])"),
       "Invalid Resource - Key should be empty"},
      {"no type", Spec(R"([{"id_value":"h"}])"), "Invalid Resource - Type is empty"},
      {"predicate in lower case", Spec(R"([{"type":"VM","id_value":"v","predicate":"all"}])"),
       "Invalid Resource - Predicate not supported"},
      {"no id value", Spec(R"([{"type":"VM"}])"), "Invalid Resource - ID is empty"},
      {"empty id value with EQUAL", Spec(R"([{"type":"VM","id_value":"","predicate":"EQUAL"}])"),
       "Invalid Resource - ID is empty"},
      {"all VMs", Spec(R"([{"type":"VM","id_value":"","predicate":"ALL"}])"), "ok"},
      {"all of a plain label", Spec(R"([{"type":"GW_SPAN","predicate":"ALL"}])"), "ok"},
      {"all NAXTs", Spec(R"([{"type":"NAXT","predicate":"ALL"}])"),
       "Invalid Resource - RsrcType-Predicate Combo not supported"},
      {"all hosts", Spec(R"([{"type":"HOST","predicate":"ALL"}])"),
       "Invalid Resource - RsrcType-Predicate Combo not supported"},
      {"type with a comma", Spec(R"([{"type":"A,B","id_value":"x"}])"), "Invalid Resource Type(s)"},
      {"type with a blank", Spec(R"([{"type":"MY TYPE","id_value":"x"}])"),
       "Invalid Resource Type(s)"},
      {"bad type does not hide a later element's rule",
       Spec(R"([{"type":"A,B","id_value":"x"},{"type":"VM"}])"), "Invalid Resource - ID is empty"},
      {"an element's rule before a later bad type",
       Spec(R"([{"type":"VM"},{"type":"A,B","id_value":"x"}])"), "Invalid Resource - ID is empty"},
  };
  // The row's name is printed on a mismatch, since one loop runs the whole table and a failed row
  // does not stop the later ones.
  for (const Case& c : cases) EXPECT_EQ(Check(c.body, clock), c.want) << c.name;
}

TEST(ValidateNewAcqSpecTest, AbsentSpecAndUpdates) {
  base::FakeClock clock;
  // Goes past Check, which has a decoded spec to pass and so cannot produce a null one; the
  // payload and its code are therefore verified here by hand.
  base::Error absent = ValidateNewAcqSpec(nullptr, true, clock);
  EXPECT_EQ(absent.Text(), "AcqSpec is Empty");
  // An ASSERT, because the next line dereferences the payload.
  ASSERT_NE(absent.As<acqspecmgr::acqSpecError>(), nullptr);
  EXPECT_EQ(absent.As<acqspecmgr::acqSpecError>()->Code, "Error: Bad input");
  // With newSpec false the id rule turns round: the body refused in the table for having an id now
  // passes, and the one without an id is refused.
  EXPECT_EQ(Check(Spec(kHost, R"("interval":12,"id":"5")"), clock, false), "ok");
  EXPECT_EQ(Check(Spec(kHost), clock, false), "AcqSpec ID cannot be empty for updating spec");
}

}  // namespace
}  // namespace peldor::rest
