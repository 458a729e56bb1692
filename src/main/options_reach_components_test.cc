// Every option, given on the command line and in the configuration file, shows its value in the
// configuration of the component it is for.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "main/component_configs.h"
#include "main/config.h"
#include "main/runtime_configuration.h"
#include "testing/temp_dir.h"

namespace peldor {
namespace {

// These overloads turn whatever type a component's member has into text, so that one table can
// hold the wanted values of strings, numbers, flags, durations and lists alike.
std::string Str(const std::string& v) { return v; }
std::string Str(int v) { return std::to_string(v); }
std::string Str(int64_t v) { return std::to_string(v); }
std::string Str(bool v) { return v ? "true" : "false"; }
// Coarser durations convert to nanoseconds implicitly, so one overload serves them all. The result
// is cut to whole seconds: 21 seconds read "21s", and 1500 milliseconds would read "1s".
std::string Str(std::chrono::nanoseconds v) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(v).count()) + "s";
}
template <class T>
std::string Str(const std::optional<T>& v) {
  // Keeps an unset optional apart from one that holds zero: the first reads "absent", the second
  // "0".
  return v ? Str(*v) : "absent";
}
std::string Str(const std::map<std::string, std::string>& v) {
  std::string out;
  // A std::map iterates in key order, so the text does not depend on the order in which entries
  // were given.
  for (const auto& [k, a] : v) out += k + "=" + a + ";";
  return out;
}
std::string Str(const std::vector<synthesis::SynthMapping>& v) {
  std::string out;
  for (const auto& m : v) {
    // All six members are shown, so defaults filled in by the parser are checked as well: the
    // command-line text "VM.r3.i10" names only type, resource count and interval, yet must read
    // "VM.r3.c5.FIXED.i10.e1200;".
    out += fmt::format("{}.r{}.c{}.{}.i{}.e{};", m.RsrcType, m.RsrcCount, m.CounterCount,
                       m.Strategy, m.Interval, m.Expiration);
  }
  return out;
}

using Seen = std::function<std::string(const peldorConfig&)>;

// One option: the field it fills, its value on the command line (none for a flag), the same
// value in the file (JSON), what the component sees, and where. The flags that always take the
// command line's value keep it (false) over the file's.
struct Case {
  // The member's name in peldorConfig, not the option's spelling; the long option and the JSON key
  // are both looked up from it.
  std::string field;
  std::vector<std::string> cli;
  // Goes into the file's text as it stands, so a string value must bring its own quotes.
  std::string json;
  std::string want;
  Seen seen;
  // Defaults to `want`, which works because members are initialised in declaration order: this one
  // has to stay below it. Only flags that the file cannot switch on state a different value.
  std::string wantFromFile = want;
};

// Adapts a getter on the stores' configuration to one on the whole record, building that
// configuration anew at each call. The getter is captured by value because the returned function
// outlives this call, and it returns text, so nothing refers to the temporary configuration
// afterwards. The parameter type here also settles what `auto&` means in the cases' lambdas.
Seen Stores(std::function<std::string(const dbs::Config&)> get) {
  return [get](const peldorConfig& c) { return get(storesConfigOf(c, false)); };
}
// Serves the options of both client groups, which inventoryConfigOf places in two separate members
// of one configuration.
Seen Inventory(std::function<std::string(const slthelper::Config&)> get) {
  return [get](const peldorConfig& c) { return get(inventoryConfigOf(c)); };
}
Seen Dispatcher(std::function<std::string(const oapdatadispatcher::Config&)> get) {
  return [get](const peldorConfig& c) { return get(dispatcherConfigOf(c)); };
}
Seen Logs(std::function<std::string(const LogSettings&)> get) {
  return [get](const peldorConfig& c) { return get(logSettingsOf(c)); };
}
Seen Slt(std::function<std::string(const sltservices::SltSa&)> get) {
  return [get](const peldorConfig& c) { return get(sltSaOf(c)); };
}
// Options that start-up reads from the record itself.
Seen Record(std::function<std::string(const peldorConfig&)> get) { return get; }

// Each case sets a single option and leaves the others alone, so a component member wired to the
// wrong option shows that option's untouched value. A new case should use a value other than the
// option's default, or it could pass without the option having any effect.
const std::vector<Case>& Cases() {
  // Built on the first call, shared by both tests and kept until the process ends.
  static const auto* const cases = new std::vector<Case>{
      {"SltHost", {"sa.example"}, R"("sa.example")", "sa.example", Slt([](auto& s) {
         return Str(s.Host);
       })},
      {"SltPort", {"8443"}, "8443", "8443", Slt([](auto& s) { return Str(s.Port); })},
      {"SltUser", {"op"}, R"("op")", "op", Slt([](auto& s) { return Str(s.UserName); })},
      {"SltPassword", {"pw"}, R"("pw")", "pw", Slt([](auto& s) { return Str(s.Password); })},
      {"BypassAuth",
       {},
       "true",
       "true",
       Record([](auto& c) { return Str(c.BypassAuth); }),
       "false"},
      {"ActionOnPanic", {"recover"}, R"("recover")", "recover", Record([](auto& c) {
         return Str(c.ActionOnPanic);
       })},
      {"StartRestServer",
       {},
       "true",
       "true",
       Record([](auto& c) { return Str(c.StartRestServer); }),
       "false"},
      {"RuntimeEnvironment", {"x"}, R"("x")", "x", Record([](auto& c) {
         return Str(c.RuntimeEnvironment);
       })},
      {"EnableMockGetKXQToken",
       {},
       "true",
       "true",
       Record([](auto& c) { return Str(c.EnableMockGetKXQToken); }),
       "false"},
      {"PostgresCoredb", {"host=c"}, R"("host=c")", "host=c", Stores([](auto& s) {
         return Str(s.PostgresCoredb);
       })},
      {"PostgresSttdb", {"host=s"}, R"("host=s")", "host=s", Stores([](auto& s) {
         return Str(s.PostgresSttdb);
       })},
      {"PostgresContainerCreate", {}, "true", "true", Stores([](auto& s) {
         // No separate value for the file here: unlike BypassAuth, this flag keeps the file's true
         // when the command line does not give it.
         return Str(s.PostgresContainerCreate);
       })},
      {"PostgresContainerPort", {"5433"}, "5433", "5433", Stores([](auto& s) {
         return Str(s.PostgresContainerPort);
       })},
      {"PostgresSQLSource", {"/sql"}, R"("/sql")", "/sql", Stores([](auto& s) {
         return Str(s.PostgresSQLSource);
       })},
      {"PostgresCoredbMaxOpenConns", {"11"}, "11", "11", Stores([](auto& s) {
         // The connection limits sit one level down, in DbConfig, while the connection strings are
         // members of the stores' configuration itself.
         return Str(s.DbConfig.PostgresCoredbMaxOpenConns);
       })},
      {"PostgresCoredbMaxConnLifetimeSecs", {"12"}, "12", "12", Stores([](auto& s) {
         return Str(s.DbConfig.PostgresCoredbMaxConnLifetimeSecs);
       })},
      {"PostgresCoredbMaxIdleConns", {"13"}, "13", "13", Stores([](auto& s) {
         return Str(s.DbConfig.PostgresCoredbMaxIdleConns);
       })},
      {"PostgresSttdbMaxOpenConns", {"14"}, "14", "14", Stores([](auto& s) {
         return Str(s.DbConfig.PostgresSttdbMaxOpenConns);
       })},
      {"PostgresSttdbMaxConnLifetimeSecs", {"15"}, "15", "15", Stores([](auto& s) {
         return Str(s.DbConfig.PostgresSttdbMaxConnLifetimeSecs);
       })},
      {"PostgresSttdbMaxIdleConns", {"16"}, "16", "16", Stores([](auto& s) {
         return Str(s.DbConfig.PostgresSttdbMaxIdleConns);
       })},
      {"PostgresTsdbMaxOpenConns", {"17"}, "17", "17", Stores([](auto& s) {
         return Str(s.DbConfig.PostgresTsdbMaxOpenConns);
       })},
      {"PostgresTsdbMaxConnLifetimeSecs", {"18"}, "18", "18", Stores([](auto& s) {
         return Str(s.DbConfig.PostgresTsdbMaxConnLifetimeSecs);
       })},
      {"PostgresTsdbMaxIdleConns", {"19"}, "19", "19", Stores([](auto& s) {
         return Str(s.DbConfig.PostgresTsdbMaxIdleConns);
       })},
      {"CoredbSecretKeyFile", {"/k"}, R"("/k")", "/k", Stores([](auto& s) {
         return Str(s.CoredbSecretKeyFile);
       })},
      {"ProviderRefreshPeriod", {"21"}, "21", "21s", Record([](auto& c) {
         // The option is a bare number of seconds and the component holds a duration, so 21 must
         // come out as "21s"; a conversion with the wrong unit would show here.
         return Str(providerManagerConfigOf(c).ProviderPeriod);
       })},
      {"CounterRefreshPeriod", {"22"}, "22", "22s", Record([](auto& c) {
         return Str(providerManagerConfigOf(c).CounterPeriod);
       })},
      {"ProviderExternalOpTout", {"23"}, "23", "23s/23s", Record([](auto& c) {
         // One option feeds two components. Both values are joined, so the case fails if either
         // the provider manager or the query controller misses it.
         return Str(providerManagerConfigOf(c).ExternalOpTimeout) + "/" +
                Str(queryControllerConfigOf(c).ExternalOpTimeout);
       })},
      {"FixedInventory", {"h1:fe80::1"}, R"({"h1":"fe80::1"})", "h1=fe80::1;", Record([](auto& c) {
         // The command-line form is split at the first colon only: "h1:fe80::1" gives host h1 and
         // address fe80::1, whose own colons must survive.
         return Str(c.FixedInventory);
       })},
      {"DisablePM", {}, "true", "true/false", Record([](auto& c) {
         // The second half is the derived field, which must turn false by either route.
         return Str(c.DisablePM) + "/" + Str(c.EnablePM);
       })},
      {"AcqSynthOptions",
       {"VM.r3.i10"},
       R"([{"RsrcType":"VM","RsrcCount":3,"CounterCount":5,"Strategy":"FIXED","Interval":10,"Expiration":1200}])",
       "VM.r3.c5.FIXED.i10.e1200;",
       Record([](auto& c) { return Str(synthConfigOf(c).AcqSynthOptions); })},
      {"TsdbRetentionSecs", {"3600"}, "3600", "3600", Stores([](auto& s) {
         return Str(s.TsdbRetentionSecs);
       })},
      {"TsdbPartRangeSecs", {"600"}, "600", "600", Stores([](auto& s) {
         return Str(s.TsdbPartRangeSecs);
       })},
      {"TsdbSizeMaxBytes", {"5000000000"}, "5000000000", "5000000000", Stores([](auto& s) {
         // Five billion does not fit in 32 bits, so a narrowing anywhere on the way would change
         // the text.
         return Str(s.DbConfig.TsdbSizeMaxBytes);
       })},
      {"TsdbSizeWatermark", {"4000000000"}, "4000000000", "4000000000", Stores([](auto& s) {
         return Str(s.DbConfig.TsdbSizeWatermark);
       })},
      {"TsdbSizesRecompute",
       {},
       "true",
       "true",
       Stores([](auto& s) { return Str(s.DbConfig.TsdbSizesRecompute); }),
       "false"},
      {"StdOutputFile", {"/o"}, R"("/o")", "/o", Logs([](auto& l) { return Str(l.OutFile); })},
      {"ErrOutputFile", {"/e"}, R"("/e")", "/e", Logs([](auto& l) { return Str(l.ErrFile); })},
      {"LogLevel", {"warn"}, R"("warn")", "warn", Logs([](auto& l) { return Str(l.Level); })},
      {"LogMaxSize", {"31"}, "31", "31", Logs([](auto& l) { return Str(l.MaxSize); })},
      {"LogMaxBackup", {"32"}, "32", "32", Logs([](auto& l) { return Str(l.MaxBackup); })},
      {"IntrospectLogFreqSec", {"33"}, "33", "33", Record([](auto& c) {
         // Read from the record, although the file, size and backup options of the same log go
         // through LogSettings.
         return Str(c.IntrospectLogFreqSec);
       })},
      {"IntrospectLogOutputFile", {"/t"}, R"("/t")", "/t", Logs([](auto& l) {
         return Str(l.TeleFile);
       })},
      {"IntrospectLogMaxSize", {"34"}, "34", "34", Logs([](auto& l) {
         return Str(l.TeleMaxSize);
       })},
      {"IntrospectLogMaxBackup", {"35"}, "35", "35", Logs([](auto& l) {
         return Str(l.TeleMaxBackup);
       })},
      {"Policy", {"two-lanes"}, R"("two-lanes")", "two-lanes", Record([](auto& c) {
         // The policy is already text, so no Str is needed.
         return poolPolicyOf(c);
       })},
      {"DalClientMaxConnsPerHost", {"41"}, "41", "41", Inventory([](auto& i) {
         return Str(i.DalClientCfg.MaxConnsPerHost);
       })},
      {"DalClientIdleConnTimeoutSecs", {"42"}, "42", "42", Inventory([](auto& i) {
         return Str(i.DalClientCfg.IdleConnTimeoutSecs);
       })},
      {"DalClientMaxIdleConns", {"43"}, "43", "43", Inventory([](auto& i) {
         return Str(i.DalClientCfg.MaxIdleConns);
       })},
      {"DalClientKeepAliveSecs", {"44"}, "44", "44", Inventory([](auto& i) {
         return Str(i.DalClientCfg.KeepAliveSecs);
       })},
      {"SyncInterval", {"45"}, "45", "45", Record([](auto& c) { return Str(c.SyncInterval); })},
      {"HostDataChannelSize", {"0"}, "0", "0", Dispatcher([](auto& d) {
         // A given zero has to arrive as zero; treating it as not given would leave the default or
         // the file's value in its place.
         return Str(d.HostDataChannelSize);
       })},
      {"ObservabilityDataChannelSize", {"52"}, "52", "52", Dispatcher([](auto& d) {
         return Str(d.ObservabilityDataChannelSize);
       })},
      {"NaxtDataChannelSize", {"53"}, "53", "53", Dispatcher([](auto& d) {
         return Str(d.NaxtDataChannelSize);
       })},
      {"GwSpanDataChannelSize", {"54"}, "54", "54", Dispatcher([](auto& d) {
         return Str(d.GwSpanDataChannelSize);
       })},
      {"HostWSSWorkerCount", {"55"}, "55", "55", Dispatcher([](auto& d) {
         return Str(d.HostWSSWorkerCount);
       })},
      {"ObservabilityWSSWorkerCount", {"56"}, "56", "56", Dispatcher([](auto& d) {
         return Str(d.ObservabilityWSSWorkerCount);
       })},
      {"NaxtWSSWorkerCount", {"57"}, "57", "57", Dispatcher([](auto& d) {
         return Str(d.NaxtWSSWorkerCount);
       })},
      {"GwSpanWSSWorkerCount", {"58"}, "58", "58", Dispatcher([](auto& d) {
         return Str(d.GwSpanWSSWorkerCount);
       })},
      {"WSSDisableCompression", {}, "true", "true", Dispatcher([](auto& d) {
         return Str(d.WSSDisableCompression);
       })},
      {"KXQTokenRenewalInterval", {"59"}, "59", "59", Dispatcher([](auto& d) {
         return Str(d.KXQTokenRenewalInterval);
       })},
      {"KXQTokenRenewalRetryInterval", {"60"}, "60", "60", Dispatcher([](auto& d) {
         return Str(d.KXQTokenRenewalRetryInterval);
       })},
      {"WSSConnRetryInterval", {"61"}, "61", "61", Dispatcher([](auto& d) {
         return Str(d.WSSConnRetryInterval);
       })},
      {"SLTDAClientMaxConnsPerHost", {"71"}, "71", "71", Inventory([](auto& i) {
         // The member names are the same as in DalClientCfg, so a getter naming the wrong group
         // would still compile; the differing numbers, 41 and 71, help tell the two apart.
         return Str(i.SLTDAClientCfg.MaxConnsPerHost);
       })},
      {"SLTDAClientMaxIdleConns", {"72"}, "72", "72", Inventory([](auto& i) {
         return Str(i.SLTDAClientCfg.MaxIdleConns);
       })},
      {"SLTDAClientIdleConnTimeoutSecs", {"73"}, "73", "73", Inventory([](auto& i) {
         return Str(i.SLTDAClientCfg.IdleConnTimeoutSecs);
       })},
      {"SLTDAClientKeepAliveSecs", {"74"}, "74", "74", Inventory([](auto& i) {
         return Str(i.SLTDAClientCfg.KeepAliveSecs);
       })},
      {"SLTDAAPIRetryIntervalSecs", {"75"}, "75", "75", Inventory([](auto& i) {
         // Belongs to the inventory configuration itself, not to the client settings beside it.
         return Str(i.SLTDAAPIRetryIntervalSecs);
       })},
      {"SCDataChannelSize", {"81"}, "81", "81", Record([](auto& c) {
         // Here the component's member has a quite different name from the option, so this case is
         // what ties the two together.
         return Str(statsControllerConfigOf(c).CapSpDataChanMain);
       })},
      {"AcqSpecCUDIntervalSecs", {"82"}, "82", "82", Record([](auto& c) {
         return Str(specCreatorConfigOf(c).IntervalInSeconds);
       })},
      {"NaxtQuerySpecFilePath", {"/q"}, R"("/q")", "/q", Record([](auto& c) {
         return Str(collectionConfigOf(c).NaxtQuerySpecFilePath);
       })},
      {"NaxtBufferSize", {"83"}, "83", "83", Record([](auto& c) {
         return Str(collectionConfigOf(c).NaxtBufferSize);
       })},
      {"CollectorRetryIntervalSec", {"84"}, "84", "84", Record([](auto& c) {
         return Str(collectionConfigOf(c).RetryIntervalSec);
       })},
      {"DurvDiscoveryIntervalSec", {"85"}, "85", "85", Record([](auto& c) {
         // The member drops the unit from its name, but the number passes through unchanged: 85
         // stays 85.
         return Str(collectionConfigOf(c).DurvDiscoveryInterval);
       })},
  };
  return *cases;
}

const base::reflect::Field& FieldOf(const std::string& name) {
  const base::reflect::Field* f = base::reflect::TypeOf<peldorConfig>()->FieldNamed(name);
  // A misspelt field name in a case ends the test with that name instead of dereferencing null.
  if (f == nullptr) throw std::logic_error("no field " + name);
  return *f;
}

// Runs the configuration step as the program would, from an argument list without the program's
// name, which is put in front here. The list is taken by value because of that insertion.
peldorConfig Configure(std::vector<std::string> args) {
  args.insert(args.begin(), "peldor");
  std::vector<const char*> argv;
  // These pointers refer into `args`, so they are collected after the insertion and the list must
  // not change until the call returns.
  for (const auto& a : args) argv.push_back(a.c_str());
  jsonrpc::ServerOptions jsonrpc;
  rest::restapi::ServerOptions rest;
  // The path names no existing file, so the build information of the machine running the test
  // cannot influence the result.
  auto [config, err] =
      runtimeConfiguration(static_cast<int>(argv.size()), argv.data(), {&jsonrpc, &rest, nullptr},
                           {.buildInfoPath = "/nonexistent/build-info"});
  // Not an ASSERT, which can only be used in a function returning void. The configuration is
  // returned even after an error, and the caller's comparison then runs on it.
  EXPECT_FALSE(err) << err.Text();
  return config;
}

// Guards the table's completeness: a new field with a "long" tag fails here until it gets a case.
// The opposite mistake, a case for a field that does not exist, is caught by FieldOf in the next
// test.
TEST(Options, EveryOptionHasACase) {
  std::set<std::string> covered;
  for (const Case& c : Cases()) covered.insert(c.field);
  for (const base::reflect::Field& f : base::reflect::TypeOf<peldorConfig>()->fields) {
    if (f.tag.Lookup("long")) {
      EXPECT_TRUE(covered.count(f.name)) << f.name << " has no case";
    }
  }
}

TEST(Options, ReachTheirComponentFromTheCommandLineAndFromTheFile) {
  peldor::testing::TempDir dir;
  for (const Case& c : Cases()) {
    const base::reflect::Field& f = FieldOf(c.field);
    // The tag's value is dereferenced directly, so a case may only name a field that has a "long"
    // tag.
    std::vector<std::string> args = {"--" + *f.tag.Lookup("long")};
    args.insert(args.end(), c.cli.begin(), c.cli.end());
    // A failed comparison does not stop the loop, so one run reports all the options that miss
    // their component.
    EXPECT_EQ(c.seen(Configure(args)), c.want) << c.field << " on the command line";

    // The file's key is the name in the json tag, or the member's own name when there is no such
    // tag.
    const std::string key = f.tag.Get("json").present ? f.tag.Get("json").name : f.name;
    // Private, as a file holding the password should be.
    const std::string file = dir.Write("peldor.json", "{\"" + key + "\": " + c.json + "}", 0600);
    // Only the file is given this time. For a flag that follows the command line regardless, such
    // as BypassAuth, its absence there counts as false and beats the true in the file, hence the
    // separate wanted value.
    EXPECT_EQ(c.seen(Configure({"-c", file})), c.wantFromFile) << c.field << " in the file";
  }
}

}  // namespace
}  // namespace peldor
