/*
 * Runs the real parser in-process and checks three things: the status, the text written, and the
 * values left in the option records. The helper class owns one set of records, wires up those of
 * the chosen environment, and captures both output streams through temporary files. Tests may
 * preset a record before parsing. Since parsing leaves its values in the records, separate cases
 * use separate helper objects.
 */
#include "main/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"

namespace peldor {
namespace {

using namespace std::chrono_literals;

// Runs the parser on `args` with the servers of one environment and keeps what it wrote.
class CommandLine {
 public:
  // Mirrors the two environments: the agent server alone, or the JSON-RPC and REST servers
  // together. The set points at this object's own members, so the object must not be copied or
  // moved.
  explicit CommandLine(bool agent) {
    if (agent) {
      servers_.oaprest = &oaprest;
    } else {
      servers_.jsonrpc = &jsonrpc;
      servers_.rest = &rest;
    }
  }

  // Returns the parser's status, where -1 means start-up would carry on. `args` is taken by value
  // so that the program name can be put in front.
  int Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "peldor");
    std::vector<const char*> argv;
    // The pointers refer to the strings in `args`, which must not change from here until the parse
    // is over.
    for (const auto& a : args) argv.push_back(a.c_str());
    std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::tmpfile(), &std::fclose);
    std::unique_ptr<std::FILE, decltype(&std::fclose)> err(std::tmpfile(), &std::fclose);
    int status = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), servers_, options,
                                  out.get(), err.get())
                     .exit_status;
    stdout_text = Slurp(out.get());
    stderr_text = Slurp(err.get());
    return status;
  }

  jsonrpc::ServerOptions jsonrpc;
  rest::restapi::ServerOptions rest;
  oaprestserver::restapi::ServerOptions oaprest;
  MainOptions options;
  std::string stdout_text;
  std::string stderr_text;

 private:
  static std::string Slurp(std::FILE* f) {
    // After writing, the position is at the end; the stream must be repositioned before it can be
    // read from the start.
    std::rewind(f);
    std::string text;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) text.append(buf, n);
    return text;
  }
  ServerOptionSets servers_;
};

TEST(CommandLine, HelpListsTheGroupsInOrder) {
  CommandLine cl(false);
  ASSERT_EQ(cl.Parse({"-h"}), 0);
  const std::string& help = cl.stdout_text;
  EXPECT_NE(help.find("Peldor Service"), std::string::npos);
  EXPECT_NE(help.find("The Peldor service is the most awesome service ever running in Saltrim."),
            std::string::npos);
  // The search starts at an option of the top-level group, so that group has to come before all
  // the others.
  std::size_t at = help.find("--jsonrpc-port");
  ASSERT_NE(at, std::string::npos);
  for (const char* group :
       {"General Rest server Options", "General options", "Postgres options",
        "Provider Manager options", "AcqSpec Synthesizer options", "TSDB config options",
        "Log options", "Introspection options", "Provider Proxy Pool options", "SLThelper options",
        "Cache Sync options", "OAP Data Dispatcher options",
        "SLT Discovery Agent configuration options", "Stats Controller options",
        "Acquisition Specs Creator options", "NAXT Collector Config options"}) {
    // Each search starts where the previous heading was found, so a heading that appears only
    // earlier counts as missing.
    std::size_t next = help.find(group, at);
    ASSERT_NE(next, std::string::npos) << group << " missing or out of order";
    at = next;
  }
}

// The refusals come from different places: an unknown name, a value that is no decimal integer, a
// duration that does not parse, and entries that the two repeatable options turn down. Each must
// give status 1 and some error text.
TEST(CommandLine, RefusesBadCommandLinesWithStatusOne) {
  const std::vector<std::vector<std::string>> cases = {
      {"--log-level", "verbose"},
      {"--no-such-option"},
      {"-s", "VM.i7"},
      {"--sltport", "many"},
      {"--action-on-panic", "retry"},
      {"--jsonrpc-keep-alive", "3 minutes"},
      {"-i", "no-colon"},
  };
  for (const auto& args : cases) {
    CommandLine cl(false);
    EXPECT_EQ(cl.Parse(args), 1) << args[0];
    EXPECT_FALSE(cl.stderr_text.empty()) << args[0];
  }
}

// Without the decimal check "0x50" would quietly become 80 and "0b11" would become 3. The cases
// cover a main option, a JSON-RPC listener option and a database setting.
TEST(CommandLine, RefusesValuesThatWouldBeReadAsOthersNamingTheOption) {
  const struct {
    std::vector<std::string> args;
    std::string named;
  } cases[] = {
      {{"--sltport", "0x50"}, "--sltport"},
      {{"--jsonrpc-port", "0x50"}, "--jsonrpc-port"},
      {{"--postgres-coredb-max-open-conns", "0b11"}, "--postgres-coredb-max-open-conns"},
  };
  // The length check also fails if the message has no line break at all, because the search then
  // returns the largest possible position.
  for (const auto& c : cases) {
    CommandLine cl(false);
    EXPECT_EQ(cl.Parse(c.args), 1) << c.named;
    EXPECT_NE(cl.stderr_text.find(c.named), std::string::npos) << c.named << ": " << cl.stderr_text;
    // The refusal is one short line, not a bound of hundreds of digits.
    EXPECT_LT(cl.stderr_text.find('\n'), 120u) << c.named << ": " << cl.stderr_text;
  }
}

// Zero, negative and out-of-range numbers are read as written: the component that takes a value
// gives it its meaning, or refuses it there.
TEST(CommandLine, ReadsZeroNegativeAndOutOfRangeNumbersAsWritten) {
  // Negative values are given both as a word of their own and after "=", since a leading "-" could
  // otherwise be mistaken for another option. Ports such as 70000 exceed 65535 and still have to
  // arrive unchanged.
  CommandLine cl(false);
  ASSERT_EQ(cl.Parse({"--sltport",
                      "-1",
                      "--postgres-container-port",
                      "70000",
                      "--introspect-log-freq-sec",
                      "-5",
                      "--tsdb-size-max-bytes",
                      "-1",
                      "--scntrlr-data-channel-size",
                      "-3",
                      "--jsonrpc-port",
                      "70000",
                      "--jsonrpc-tls-port",
                      "-1",
                      "--port",
                      "99999",
                      "--jsonrpc-listen-limit",
                      "-1",
                      "--tls-listen-limit",
                      "-3",
                      "--jsonrpc-keep-alive",
                      "-1s",
                      "--jsonrpc-read-timeout=-5s",
                      "--graceful-timeout=-1m",
                      "--jsonrpc-cleanup-timeout",
                      "0s"}),
            -1)
      << cl.stderr_text;
  // One parse fills three records: the main values, the JSON-RPC options and the REST options.
  const peldorConfig& v = cl.options.values;
  EXPECT_EQ(v.SltPort, -1);
  EXPECT_EQ(v.PostgresContainerPort, 70000);
  EXPECT_EQ(v.IntrospectLogFreqSec, -5);
  EXPECT_EQ(v.TsdbSizeMaxBytes, -1);
  EXPECT_EQ(v.SCDataChannelSize, -3);
  EXPECT_EQ(cl.jsonrpc.JsonrpcPort, 70000);
  EXPECT_EQ(cl.jsonrpc.JsonrpcTLSPort, -1);
  EXPECT_EQ(cl.rest.Port, 99999);
  EXPECT_EQ(cl.jsonrpc.ListenLimit, -1);
  EXPECT_EQ(cl.rest.TLSListenLimit, -3);
  EXPECT_EQ(cl.jsonrpc.KeepAlive, -1s);
  EXPECT_EQ(cl.jsonrpc.ReadTimeout, -5s);
  EXPECT_EQ(cl.rest.GracefulTimeout, -1min);
  EXPECT_EQ(cl.jsonrpc.CleanupTimeout, 0s);

  // A new object, because the first one's port already holds -1. Zero has to be accepted, though
  // in this record it looks the same as an option that was not given.
  CommandLine zero(false);
  ASSERT_EQ(zero.Parse({"--sltport", "0"}), -1) << zero.stderr_text;
  EXPECT_EQ(zero.options.values.SltPort, 0);
}

TEST(CommandLine, HelpGivesTheOptionsTheirOwnTexts) {
  CommandLine cl(false);
  ASSERT_EQ(cl.Parse({"-h"}), 0);
  for (const char* text :
       {"Buffered channel size of stats controller",
        "Interval in seconds at which the data collection will be retried if there is any failure",
        "Interval in seconds at which acq specs are updated with inventory",
        "AcqSpec Synthesizer options. Default is empty."}) {
    // The help wraps long texts: compare with the line breaks and indents taken out.
    std::string flat;
    bool blank = false;
    for (char ch : cl.stdout_text) {
      const bool space = ch == ' ' || ch == '\n';
      // A run of spaces and line breaks shrinks to one space, so "stats\n     controller" compares
      // as "stats controller".
      if (space && blank) continue;
      flat += space ? ' ' : ch;
      blank = space;
    }
    EXPECT_NE(flat.find(text), std::string::npos) << text;
  }
}

// Options the service no longer offers: their bounds are fixed.
TEST(CommandLine, OffersNoLoginTimeoutNorDurvAnswerLimit) {
  CommandLine cl(false);
  ASSERT_EQ(cl.Parse({"-h"}), 0);
  // The names have no dashes, so the search finds them anywhere in the help. Parsing each with a
  // value must then fail as an unknown option.
  for (const char* gone : {"slt-login-timeout-secs", "durv-max-response-bytes"}) {
    EXPECT_EQ(cl.stdout_text.find(gone), std::string::npos) << gone;
    CommandLine refused(false);
    EXPECT_EQ(refused.Parse({std::string("--") + gone, "5"}), 1) << gone;
  }
  // The configuration record is checked as well, by JSON key or, where there is none, by field
  // name, so the settings cannot return as configuration entries.
  for (const base::reflect::Field& f : base::reflect::TypeOf<peldorConfig>()->fields) {
    const std::string key = f.tag.Lookup("json").value_or(f.name);
    EXPECT_NE(key, "slt_login_timeout_secs");
    EXPECT_NE(key, "durv_max_response_bytes");
  }
}

// "--slt-user" takes exactly one value, so "u" belongs to it and "extra" is left over. The stray
// word is kept in the record and does not change the status.
TEST(CommandLine, AcceptsStrayWords) {
  CommandLine cl(false);
  EXPECT_EQ(cl.Parse({"--slt-user", "u", "extra"}), -1) << cl.stderr_text;
  EXPECT_EQ(cl.options.values.SltUser, "u");
  EXPECT_EQ(cl.options.Stray, std::vector<std::string>{"extra"});
}

TEST(CommandLine, ServerDefaults) {
  // The variable would override the default host expected below if the surrounding shell had set
  // it.
  unsetenv("JRPC_HOST");
  CommandLine cl(false);
  // With no arguments the records keep their own initial values, which are what is compared here.
  ASSERT_EQ(cl.Parse({}), -1) << cl.stderr_text;
  EXPECT_EQ(cl.jsonrpc.CleanupTimeout, 10s);
  EXPECT_EQ(cl.jsonrpc.GracefulTimeout, 15s);
  EXPECT_EQ(cl.jsonrpc.MaxHeaderSize, 1 << 20);
  EXPECT_EQ(cl.jsonrpc.KeepAlive, 3min);
  EXPECT_EQ(cl.jsonrpc.ReadTimeout, 30s);
  EXPECT_EQ(cl.jsonrpc.WriteTimeout, 60s);
  EXPECT_EQ(cl.jsonrpc.Host, "localhost");
  EXPECT_EQ(cl.rest.SocketPath, "/var/run/peldor.sock");

  // The environment is read during the parse, so the variable only has to be set before that call.
  setenv("JRPC_HOST", "10.1.1.1", 1);
  CommandLine from_env(false);
  ASSERT_EQ(from_env.Parse({"--jsonrpc-keep-alive", "1m30s", "--max-header-size", "2MiB"}), -1);
  // Removed right after the parse so that later tests do not pick it up.
  unsetenv("JRPC_HOST");
  EXPECT_EQ(from_env.jsonrpc.Host, "10.1.1.1");
  // "1m30s" is 60 + 30 seconds.
  EXPECT_EQ(from_env.jsonrpc.KeepAlive, 90s);
  // The REST server's byte sizes are powers of 1000.
  EXPECT_EQ(from_env.rest.MaxHeaderSize, 2000000);
}

// The REST and agent servers read every unit as a power of 1000, so the default their help shows
// ("1MiB") and the same text typed are one value; the JSON-RPC server reads powers of 1024.
TEST(CommandLine, TheRestAndAgentServersReadByteSizesInPowersOfAThousandTheJsonRpcServerIn1024) {
  // Picks both the option's name and the record to inspect. The REST and agent servers share the
  // name "--max-header-size"; the JSON-RPC server's has its prefix.
  enum class Server { kRest, kJsonrpc, kAgent };
  const struct {
    Server server;
    std::optional<std::string> typed;  // none: the default
    int64_t want;
  } cases[] = {
      {Server::kRest, "2 KiB", 2000},          {Server::kRest, "1MiB", 1000000},
      {Server::kRest, std::nullopt, 1000000},  {Server::kJsonrpc, "2KiB", 2048},
      {Server::kJsonrpc, "1MiB", 1 << 20},     {Server::kJsonrpc, std::nullopt, 1 << 20},
      {Server::kAgent, "2KiB", 2000},          {Server::kAgent, "1MiB", 1000000},
      {Server::kAgent, std::nullopt, 1000000},
  };
  for (const auto& c : cases) {
    const std::string option =
        c.server == Server::kJsonrpc ? "--jsonrpc-max-header-size" : "--max-header-size";
    SCOPED_TRACE(option + " " + c.typed.value_or("(default)") +
                 (c.server == Server::kAgent ? " (agent)" : ""));
    CommandLine cl(c.server == Server::kAgent);
    std::vector<std::string> args;
    // With no typed value the argument list stays empty and the record's own default is compared.
    if (c.typed) args = {option, *c.typed};
    ASSERT_EQ(cl.Parse(args), -1) << cl.stderr_text;
    switch (c.server) {
      case Server::kRest:
        EXPECT_EQ(cl.rest.MaxHeaderSize, c.want);
        break;
      case Server::kJsonrpc:
        EXPECT_EQ(cl.jsonrpc.MaxHeaderSize, c.want);
        break;
      case Server::kAgent:
        EXPECT_EQ(cl.oaprest.MaxHeaderSize, c.want);
        break;
    }
  }

  // Both environments have an option of this name, each backed by a different record, and both
  // must quote the refused text in the error.
  for (const bool agent : {false, true}) {
    CommandLine refused(agent);
    EXPECT_EQ(refused.Parse({"--max-header-size", "1xb"}), 1);
    EXPECT_NE(refused.stderr_text.find("invalid size: '1xb'"), std::string::npos)
        << refused.stderr_text;
  }
}

TEST(CommandLine, AgentEnvironmentUsesTheAgentServersOptions) {
  CommandLine refused(true);
  // JSON-RPC options are not declared in the agent environment, so this one is unknown there.
  EXPECT_EQ(refused.Parse({"--jsonrpc-port", "9"}), 1);

  setenv("PORT", "8123", 1);
  CommandLine cl(true);
  cl.oaprest.Port = 7000;  // as start-up presets it from SERVER_PORT
  // Nothing is typed, so PORT supplies the value and replaces the preset 7000.
  ASSERT_EQ(cl.Parse({}), -1) << cl.stderr_text;
  unsetenv("PORT");
  EXPECT_EQ(cl.oaprest.Port, 8123);
  EXPECT_EQ(cl.oaprest.SocketPath, "/var/run/oap-peldor.sock");

  // PORT is unset by now, so this compares the command line with the preset alone: 9 wins over
  // 7000.
  CommandLine given(true);
  given.oaprest.Port = 7000;
  ASSERT_EQ(given.Parse({"--port", "9"}), -1);
  EXPECT_EQ(given.oaprest.Port, 9);
}

// The fixed inventory's entries form the map as written, a later address for an id replacing the
// earlier one; an address that names no host is the inventory's to leave out.
TEST(CommandLine, RepeatableValues) {
  CommandLine cl(false);
  // The short and long spellings are mixed, and "-i" and "-s" alternate, to show that each option
  // gathers its own values across the whole line.
  ASSERT_EQ(cl.Parse({"-i",
                      "h1:10.0.0.1",
                      "--fixed-inventory",
                      "h2:10.0.0.2",
                      "-s",
                      "VM.r3.i10",
                      "-s",
                      "HOST",
                      "-i",
                      "h3:fe80::1",
                      "-i",
                      "h1:10.0.0.9",
                      "-i",
                      "h4:",
                      "-i",
                      "h5:999.999.999.999",
                      "-i",
                      "h6:10.0.0.1:0",
                      "-i",
                      ":10.0.0.7"}),
            -1)
      << cl.stderr_text;
  const auto& v = cl.options.values;
  // Eight entries make seven keys, because "h1" is given twice and keeps 10.0.0.9. Only the first
  // colon splits, so "h6" keeps ":0" in its address, and an empty id or address is stored as it
  // is.
  EXPECT_EQ(v.FixedInventory, (std::map<std::string, std::string>{{"h1", "10.0.0.9"},
                                                                  {"h2", "10.0.0.2"},
                                                                  {"h3", "fe80::1"},
                                                                  {"h4", ""},
                                                                  {"h5", "999.999.999.999"},
                                                                  {"h6", "10.0.0.1:0"},
                                                                  {"", "10.0.0.7"}}));
  // The list keeps the order typed: "VM.r3.i10" first, then "HOST".
  ASSERT_EQ(v.AcqSynthOptions.size(), 2u);
  EXPECT_EQ(v.AcqSynthOptions[0], (synthesis::SynthMapping{"VM", 3, 5, "FIXED", 10, 1200}));
  EXPECT_EQ(v.AcqSynthOptions[1], (synthesis::SynthMapping{"HOST", 5, 5, "FIXED", 10, 1200}));
  // Shows that every value was taken by its option and none fell through as a stray word.
  EXPECT_TRUE(cl.options.Stray.empty());
}

TEST(CommandLine, OptionalDispatcherValuesAreGivenOrAbsent) {
  CommandLine cl(false);
  ASSERT_EQ(cl.Parse({"--host-data-channel-size", "0", "--wss-disable-compression"}), -1)
      << cl.stderr_text;
  // An empty optional does not equal 0, so this fails if the option was treated as not given.
  EXPECT_EQ(cl.options.values.HostDataChannelSize, 0);
  EXPECT_FALSE(cl.options.values.NaxtDataChannelSize.has_value());
  EXPECT_EQ(cl.options.values.WSSDisableCompression, true);
}

}  // namespace
}  // namespace peldor
