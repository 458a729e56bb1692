// The acquisition-spec check: each rule in order with its text, the records some rules write,
// the failure counter and the expiration bounds on a fake clock.
#include "acqspecmgr/validation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "acqspecmgr/logger.h"
#include "plogger/log_capture.h"

namespace peldor::acqspecmgr {
namespace {

// Stands in for the exported counter, so a test can read back how often the check reported a
// failure.
class CountingCounter final : public introspect::Counter {
 public:
  const std::string& GetName() const override { return name_; }
  // The check adds 1 at a time, so the cast to int loses nothing.
  void Inc(double v) override { value_ += static_cast<int>(v); }
  int value() const { return value_; }

 private:
  const std::string name_ = std::string(kInvalidDbsAcqSpecCountName);
  std::atomic<int> value_ = 0;
};

// All four arguments are strings, so a swapped pair still compiles; the order is type, id, scheme,
// predicate.
dbs::ResourceIdSpec Rsrc(std::string type, std::string id, std::string scheme,
                         std::string predicate) {
  return {{std::move(type), std::move(id), std::move(scheme)}, std::move(predicate)};
}

// A new spec that passes every rule: one counter of a host, every 20 seconds.
dbs::AcqSpec Valid() {
  dbs::AcqSpec s;
  s.Counters.Cidmid.CID = "cpu.usage";
  // This host is also the first-class resource the last rule asks for, so cases that only append
  // an entry fail on that entry and not for want of one.
  s.Resources = std::vector{Rsrc("HOST", "host-1", "moid", "EQUAL")};
  s.IntervalSecs = 20;
  return s;
}

class ValidationTest : public ::testing::Test {
 protected:
  // Treats the spec as a new one unless told otherwise, which fits Valid() with its Id of 0.
  base::Error Check(const dbs::AcqSpec& s, bool newSpec = true) {
    return validateDbsAcqSpec(&s, newSpec, env_);
  }
  // Cuts to whole seconds just as the check does, so a test can name the exact boundary second.
  int64_t Now() const { return base::UnixSeconds(clock_.Now()); }

  base::FakeClock clock_;
  CountingCounter failures_;
  // Holds references to the two members above: advancing clock_ or reading failures_ in a test
  // acts on the very objects the check uses.
  validationEnv env_{clock_, failures_};
};

// Each case starts from a valid spec, changes it and names the text expected. The cases follow the
// order of the rules, and some break two rules at once to pin which one is answered.
TEST_F(ValidationTest, TheFirstBrokenRuleIsAnsweredAndCountedOnce) {
  struct Case {
    const char* name;
    void (*change)(dbs::AcqSpec&);
    bool newSpec;
    std::string text;  // empty: passes
  };
  // The changes are lambdas without captures, which is what lets them convert to the plain
  // function pointer in Case.
  const Case cases[] = {
      {"valid new spec", [](dbs::AcqSpec&) {}, true, ""},
      {"valid update", [](dbs::AcqSpec& s) { s.Id = 7; }, false, ""},
      {"negative id, new", [](dbs::AcqSpec& s) { s.Id = -1; }, true, "Invalid Id"},
      {"negative id, update", [](dbs::AcqSpec& s) { s.Id = -1; }, false, "Invalid Id"},
      {"id of a new spec before the interval",
       [](dbs::AcqSpec& s) {
         // Both the id and the interval are wrong here, and the id rule has to win because it
         // comes first.
         s.Id = 5;
         s.IntervalSecs = 0;
       },
       true, "AcqSpec ID should be empty"},
      {"update without id", [](dbs::AcqSpec&) {}, false,
       "AcqSpec ID cannot be empty for updating spec"},
      {"expiration before the interval",
       [](dbs::AcqSpec& s) {
         // Second 1 lies before the fake clock's time, so the expiration is past; the interval is
         // broken too but must not be the one reported.
         s.Expiration = 1;
         s.IntervalSecs = 0;
       },
       true, "Invalid Expiration"},
      {"counter id and set", [](dbs::AcqSpec& s) { s.Counters.CounterSet = 3; }, true,
       "Invalid CounterSpec - Both Counters.CidMid.Cid and Counters.SetId provided"},
      {"neither counter id nor set", [](dbs::AcqSpec& s) { s.Counters.Cidmid.CID.clear(); }, true,
       "Invalid CounterSpec - Both Counters.CidMid.Cid and Counters.SetId can not be empty"},
      {"counter set alone",
       [](dbs::AcqSpec& s) {
         // Valid() already names a counter, so the id is cleared first; with the set added on top,
         // the spec would break the rule against giving both.
         s.Counters.Cidmid.CID.clear();
         s.Counters.CounterSet = 3;
       },
       true, ""},
      {"absent resources", [](dbs::AcqSpec& s) { s.Resources.reset(); }, true,
       "AcqSpec.Resources can not be empty"},
      {"empty resources", [](dbs::AcqSpec& s) { s.Resources.emplace(); }, true,
       "No FCR found in AcqSpec.Resources"},
      {"empty type", [](dbs::AcqSpec& s) { s.Resources = std::vector{Rsrc("", "x", "moid", "")}; },
       true, "Invalid Resource - RsrcType is empty"},
      {"empty scheme",
       [](dbs::AcqSpec& s) { s.Resources = std::vector{Rsrc("VM", "vm-1", "", "EQUAL")}; }, true,
       "Invalid Resource - Scheme is empty"},
      {"lower-case predicate",
       [](dbs::AcqSpec& s) { s.Resources = std::vector{Rsrc("VM", "vm-1", "moid", "equal")}; },
       true, "Invalid Resource - Predicate not supported"},
      {"empty id with EQUAL",
       [](dbs::AcqSpec& s) { s.Resources = std::vector{Rsrc("VM", "", "moid", "EQUAL")}; }, true,
       "Invalid Resource - ID is empty"},
      {"empty id of a host with EQUAL",
       [](dbs::AcqSpec& s) { s.Resources = std::vector{Rsrc("HOST", "", "moid", "EQUAL")}; }, true,
       "Invalid Resource - ID is empty"},
      {"switch with ALL",
       [](dbs::AcqSpec& s) { s.Resources = std::vector{Rsrc("DVS", "d-1", "moid", "ALL")}; }, true,
       "Invalid Resource - RsrcType-Predicate Combo not supported"},
      {"host with ALL and no id",
       [](dbs::AcqSpec& s) { s.Resources = std::vector{Rsrc("HOST", "", "moid", "ALL")}; }, true,
       "Invalid Resource - RsrcType-Predicate Combo not supported"},
      {"a bad entry after a good one",
       [](dbs::AcqSpec& s) { s.Resources->push_back(Rsrc("VM", "vm-1", "", "")); }, true,
       "Invalid Resource - Scheme is empty"},
      {"type with a colon",
       [](dbs::AcqSpec& s) { s.Resources = std::vector{Rsrc("HOST:1", "h-1", "moid", "")}; }, true,
       "Invalid Resource Type(s)"},
      {"type with a space",
       [](dbs::AcqSpec& s) { s.Resources->push_back(Rsrc("host name", "h-1", "moid", "")); }, true,
       "Invalid Resource Type(s)"},
      {"only all the machines",
       [](dbs::AcqSpec& s) { s.Resources = std::vector{Rsrc("VM", "", "moid", "ALL")}; }, true,
       "No FCR found in AcqSpec.Resources"},
      {"only a plain label",
       [](dbs::AcqSpec& s) { s.Resources = std::vector{Rsrc("GW_SPAN", "g-1", "moid", "")}; }, true,
       "No FCR found in AcqSpec.Resources"},
      {"a host and all its machines",
       [](dbs::AcqSpec& s) { s.Resources->push_back(Rsrc("VM", "", "moid", "ALL")); }, true, ""},
      {"a machine alone",
       [](dbs::AcqSpec& s) { s.Resources = std::vector{Rsrc("VM", "vm-1", "moid", "")}; }, true,
       ""},
  };
  for (const Case& c : cases) {
    dbs::AcqSpec s = Valid();
    c.change(s);
    // The counter runs on across the cases, so each one is judged by the difference it makes.
    const int before = failures_.value();
    const base::Error err = Check(s, c.newSpec);
    // ErrorString gives "<nil>" for no error, which is why an empty expected text is translated
    // before comparing.
    EXPECT_EQ(base::ErrorString(err), c.text.empty() ? "<nil>" : c.text) << c.name;
    EXPECT_EQ(failures_.value() - before, c.text.empty() ? 0 : 1) << c.name;
    if (!err) continue;
    // The code belongs in the payload alone; the text callers show must not contain it.
    EXPECT_EQ(err.Text().find(kBadInputCode), std::string::npos) << c.name;
    const acqSpecError* payload = err.As<acqSpecError>();
    // Fatal, because the pointer is dereferenced right after; a missing payload ends the whole
    // table.
    ASSERT_NE(payload, nullptr) << c.name;
    EXPECT_EQ(payload->Code, kBadInputCode) << c.name;
    EXPECT_EQ(payload->Err.Text(), c.text) << c.name;
  }
}

// The null test has to come before any field is read, and a missing spec counts as a failure like
// any other.
TEST_F(ValidationTest, AnAbsentSpecIsTheFirstRule) {
  EXPECT_EQ(base::ErrorString(validateDbsAcqSpec(nullptr, true, env_)), "AcqSpec is empty");
  EXPECT_EQ(failures_.value(), 1);
}

// Both halves of the interval rule matter: 6 divides 60 but lies below 10, 25 is in range but
// leaves a remainder of 10, and 120 lies above the upper bound.
TEST_F(ValidationTest, OnlyTheIntervalsThatDivideAMinuteFromTenOnPass) {
  // The range takes in 0, which the lower bound turns down before 60 % secs could divide by zero.
  for (int64_t secs = -1; secs <= 121; ++secs) {
    dbs::AcqSpec s = Valid();
    s.IntervalSecs = secs;
    const bool good =
        secs == 10 || secs == 12 || secs == 15 || secs == 20 || secs == 30 || secs == 60;
    EXPECT_EQ(base::ErrorString(Check(s)), good ? "<nil>" : "Invalid Interval") << secs;
  }
}

// Each expiration is put to IsValidExpiration directly and then to the whole check, so the two
// cannot drift apart.
TEST_F(ValidationTest, ExpirationsRunFromNowToTheLatestSecond) {
  struct Case {
    int64_t expiration;
    bool valid;
  };
  // Both ends are inclusive: the current second and maxExprTimeSec pass, and one step outside
  // either fails. The 0 passes as the default although it lies before now.
  const Case cases[] = {{0, true},
                        {Now() - 1, false},
                        {Now(), true},
                        {Now() + 1, true},
                        {-5, false},
                        {maxExprTimeSec, true},
                        {maxExprTimeSec + 1, false},
                        {maxExprTimeSec + 2, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidExpiration(c.expiration, clock_), c.valid) << c.expiration;
    dbs::AcqSpec s = Valid();
    s.Expiration = c.expiration;
    EXPECT_EQ(base::ErrorString(Check(s)), c.valid ? "<nil>" : "Invalid Expiration")
        << c.expiration;
  }
  // Part of a second past counts as that second.
  clock_.Advance(std::chrono::milliseconds(999));
  // The check and Now() cut the same clock reading to the same second, so the expiration is equal
  // to now and not below it.
  EXPECT_TRUE(IsValidExpiration(Now(), clock_));
}

// Leaves out the clock argument. The margins of a minute and an hour keep the answers the same
// however long the test takes to run.
TEST(IsValidExpiration, ReadsTheSystemClockByDefault) {
  const int64_t now = base::UnixSeconds(base::SystemClock().Now());
  EXPECT_TRUE(IsValidExpiration(0));
  EXPECT_FALSE(IsValidExpiration(now - 60));
  EXPECT_TRUE(IsValidExpiration(now + 3600));
  EXPECT_TRUE(IsValidExpiration(maxExprTimeSec));
  EXPECT_FALSE(IsValidExpiration(maxExprTimeSec + 1));
}

// Covers both sides: rules that log the value they turned down, and rules whose failure leaves the
// log empty.
TEST_F(ValidationTest, SomeRulesWriteAnErrorRecordWithTheOffendingValue) {
  struct Case {
    void (*change)(dbs::AcqSpec&);
    std::string record;  // empty: the failure writes nothing
  };
  // In the raw strings a tab character separates the message from its fields; replacing it with
  // spaces would break the match.
  const Case cases[] = {
      {[](dbs::AcqSpec& s) { s.Id = -3; }, R"(Invalid Id	{"Peldor": "MVP", "Id": -3})"},
      {[](dbs::AcqSpec& s) { s.Expiration = 1; },
       R"(Invalid Expiration	{"Peldor": "MVP", "Expiration": 1})"},
      {[](dbs::AcqSpec& s) { s.IntervalSecs = 25; },
       R"(Invalid Interval	{"Peldor": "MVP", "Interval": 25})"},
      {[](dbs::AcqSpec& s) { s.Resources = std::vector{Rsrc("VM", "vm-1", "moid", "any")}; },
       R"(Predicate not supported	{"Peldor": "MVP", "Predicate": "any"})"},
      {[](dbs::AcqSpec& s) { s.Resources = std::vector{Rsrc("OBS", "o-1", "moid", "ALL")}; },
       R"(RsrcType-Predicate Combo not supported	{"Peldor": "MVP", "RsrcType": "OBS", "Predicate": "ALL"})"},
      {[](dbs::AcqSpec& s) { s.Id = 4; }, ""},
      {[](dbs::AcqSpec& s) { s.Counters.CounterSet = 2; }, ""},
      {[](dbs::AcqSpec& s) { s.Resources = std::vector{Rsrc("VM", "vm-1", "", "")}; }, ""},
      {[](dbs::AcqSpec& s) { s.Resources = std::vector{Rsrc("VM", "", "moid", "ALL")}; }, ""},
  };
  for (const Case& c : cases) {
    // Created anew in each round, so the text read below holds the records of this case alone.
    plogger::LogCapture logs(Loggers());
    dbs::AcqSpec s = Valid();
    c.change(s);
    // Without a failed check, an empty log would prove nothing about the silent rules.
    ASSERT_TRUE(Check(s)) << c.record;
    const std::string text = logs.Text();
    if (c.record.empty()) {
      EXPECT_EQ(text, "");
      continue;
    }
    // Level and record are searched for separately, so the test does not fix what else the log
    // line contains.
    EXPECT_NE(text.find("ERROR"), std::string::npos) << text;
    EXPECT_NE(text.find(c.record), std::string::npos) << text;
  }
}

TEST_F(ValidationTest, APassingSpecIsLeftAsItWas) {
  dbs::AcqSpec s = Valid();
  // A set expiration makes the comparison below notice a check that reset it to the default 0.
  s.Expiration = Now() + 60;
  const dbs::AcqSpec before = s;
  ASSERT_FALSE(Check(s));
  EXPECT_EQ(s, before);
}

// The spec breaks several rules at once, with a negative id, an interval of 7 and neither counter
// nor resources, and still passes as new and as an update.
TEST_F(ValidationTest, TheAgentCheckAcceptsEverything) {
  dbs::AcqSpec s;
  s.Id = -1;
  s.IntervalSecs = 7;
  s.Memo = "tuvora-qel-internal;x";
  EXPECT_FALSE(validateDbsAcqSpecNoOp(&s, true, env_));
  EXPECT_FALSE(validateDbsAcqSpecNoOp(&s, false, env_));
  // Null passes as well, so the function cannot be reading the spec.
  EXPECT_FALSE(validateDbsAcqSpecNoOp(nullptr, true, env_));
  EXPECT_EQ(failures_.value(), 0);
}

}  // namespace
}  // namespace peldor::acqspecmgr
