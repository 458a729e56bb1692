/*
 * The tests write real files into a directory of their own, pass command lines to
 * runtimeConfiguration and check the returned record, the error text and the port left in the
 * JSON-RPC options. The fixture starts each test outside the appliance and with no port in the
 * environment; a test that wants either sets it up before calling Run. Command lines that end the
 * process are run as exit tests, without the fixture, because they never return a record.
 */
#include "main/runtime_configuration.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

#include "util/appliance.h"

namespace peldor {
namespace {

namespace fs = std::filesystem;

class RuntimeConfiguration : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep apart the directories of tests that run at the same
    // time in separate processes.
    dir_ = fs::temp_directory_path() /
           ("peldor-config-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // A port inherited from the caller's environment would count as given, and loadPort would
    // return before it looked at the port file.
    unsetenv("JRPC_PORT");
    // No test creates a file of this name, and a missing build-info file means outside the
    // appliance, not an error.
    appliance_.buildInfoPath = (dir_ / "no-build-info").string();
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a port set by one test would otherwise
    // reach the tests after it.
    unsetenv("JRPC_PORT");
    fs::remove_all(dir_);
  }

  // The temporary stream is closed at the end of its statement, so the text is on file before the
  // path is returned. Writing to a name again replaces the old text, which the loops over
  // config.json rely on.
  std::string Write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    std::ofstream(p) << text;
    return p.string();
  }

  // Has to come before Run, which passes the settings on as they stand at that moment.
  void InsideAppliance() {
    appliance_.buildInfoPath = Write("buildInfo", "NIMBRA_NAME: Tuvora-Saltrim-Server-Appliance\n");
  }

  base::Result<peldorConfig> Run(std::vector<std::string> args,
                                 std::optional<ExposedConfigFile>* exposed = nullptr) {
    // The program name goes in before the pointers are collected, because inserting moves the
    // strings and would leave earlier pointers dangling. The strings live in the by-value
    // parameter, which lasts until the call has returned.
    args.insert(args.begin(), "peldor");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return runtimeConfiguration(static_cast<int>(argv.size()), argv.data(),
                                {&jsonrpc_, &rest_, nullptr}, appliance_, exposed);
  }

  fs::path dir_;
  util::ApplianceSettings appliance_;
  // Outlives Run, so a test can read the port that parsing or loadPort stored. A port left by one
  // Run would also count as given in the next.
  jsonrpc::ServerOptions jsonrpc_;
  rest::restapi::ServerOptions rest_;
};

// One settings file's text, the options that follow it on the command line, and the check of the
// merged record.
struct FileCase {
  const char* file;
  std::vector<std::string> args;
  std::function<void(const peldorConfig&)> check;
};

TEST_F(RuntimeConfiguration, MergesTheFileWithTheCommandLine) {
  // An option beats the file, as "info" does over "debug", but --log-max-size 0 leaves the file's
  // 7 in place, so zero there counts as not given. Keys match whatever their case, unknown keys
  // are passed over, and disable_pm is stored inverted, as EnablePM.
  const FileCase cases[] = {
      {R"({"slt_port":0})",
       {},
       [](const auto& c) {
         EXPECT_EQ(c.SltHost, "localhost");
         EXPECT_EQ(c.SltPort, 443);
       }},
      {R"({"disable_pm":true})", {}, [](const auto& c) { EXPECT_FALSE(c.EnablePM); }},
      {R"({"BypassAuth":true})", {}, [](const auto& c) { EXPECT_FALSE(c.BypassAuth); }},
      {R"({"log_level":"debug"})",
       {"--log-level", "info"},
       [](const auto& c) { EXPECT_EQ(c.LogLevel, "info"); }},
      {R"({"log_max_size":7})",
       {"--log-max-size", "0"},
       [](const auto& c) { EXPECT_EQ(c.LogMaxSize, 7); }},
      {R"({"slt_port":8443})",
       {"--sltport", "65535"},
       [](const auto& c) { EXPECT_EQ(c.SltPort, 65535); }},
      {R"({"SLT_HOST":"x"})", {}, [](const auto& c) { EXPECT_EQ(c.SltHost, "x"); }},
      {R"({"no_such_key":1,"slt_user":"u"})", {}, [](const auto& c) { EXPECT_EQ(c.SltUser, "u"); }},
      {R"({"AcqSynthOptions":[{"RsrcType":"HOST","Interval":30}]})",
       {},
       [](const auto& c) {
         // Stops this check before the index below could reach into an empty list.
         ASSERT_EQ(c.AcqSynthOptions.size(), 1u);
         // The file sets only the type and the interval of 30; the other fields keep their zero or
         // empty values.
         EXPECT_EQ(c.AcqSynthOptions[0], (synthesis::SynthMapping{"HOST", 0, 0, "", 30, 0}));
       }},
      {R"({"fixed_inventory":{"h1":"10.0.0.1"},"host_data_channel_size":5})",
       {},
       [](const auto& c) {
         EXPECT_EQ(c.FixedInventory.at("h1"), "10.0.0.1");
         EXPECT_EQ(c.HostDataChannelSize, 5);
         // A key the file leaves out stays an empty optional, which a caller can tell from a size
         // of 0.
         EXPECT_FALSE(c.NaxtDataChannelSize.has_value());
       }},
      // Entries that name no host are the inventory's to leave out, not the file's to refuse.
      {R"({"fixed_inventory":{"h1":"","h2":"999.999.999.999","":"10.0.0.1"}})",
       {},
       [](const auto& c) {
         EXPECT_EQ(c.FixedInventory, (std::map<std::string, std::string>{
                                         {"h1", ""}, {"h2", "999.999.999.999"}, {"", "10.0.0.1"}}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = {"-c", Write("config.json", c.file)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto [config, err] = Run(args);
    ASSERT_FALSE(err) << err.Text();
    c.check(config);
  }
}

TEST_F(RuntimeConfiguration, FileErrorsStartWithThePath) {
  // A plain open of a FIFO that has no writer would block, so this case also shows that the reader
  // turns it away without waiting.
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The big file is 4,194,304 spaces and two braces, 4,194,306 bytes in all, so it is over the
  // limit by two. /dev/zero never ends and has to be refused by its type, not by its length. The
  // "json: " cases read well and fail in decoding.
  const struct {
    std::string path;
    std::string why;
  } cases[] = {
      {Write("type.json", R"({"slt_port":"443"})"), "json: "},
      {Write("syntax.json", "{not json"), "json: "},
      {Write("bool.json", R"({"disable_pm":1})"), "json: "},
      {Write("float.json", R"({"slt_port":443.5})"), "json: "},
      {Write("big.json", "{" + std::string(4 << 20, ' ') + "}"), "larger than 4194304 bytes"},
      {(dir_ / "missing.json").string(), "No such file or directory"},
      {dir_.string(), "not a regular file"},
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
  };
  for (const auto& c : cases) {
    auto [config, err] = Run({"-c", c.path});
    ASSERT_TRUE(err) << c.path;
    // Both kinds of failure are held to the same form: the path as given, a colon, then the
    // reason.
    EXPECT_TRUE(err.Text().starts_with(c.path + ": ")) << err.Text();
    EXPECT_NE(err.Text().find(c.why), std::string::npos) << err.Text();
  }
}

// Three spaces trim to nothing, so loadConfig skips the file and its checks but still fills in the
// defaults.
TEST_F(RuntimeConfiguration, BlankConfigNameReadsNothing) {
  auto [config, err] = Run({"-c", "   "});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(config.SltHost, "localhost");
  EXPECT_EQ(config.SltPort, 443);
  EXPECT_TRUE(config.EnablePM);
}

// A file holding a secret that others may read is read all the same; start-up is told the file,
// its mode, the keys and what is open about it, to warn of it.
TEST_F(RuntimeConfiguration, AFileHoldingASecretThatIsNotPrivateIsReadAndReported) {
  const fs::perms kPrivate = fs::perms::owner_read | fs::perms::owner_write;
  // A report needs both a secret and an open mode, and the rows without one lack one or the other:
  // a private file, a file with only a user name, an empty password, a connection string without a
  // password. The wanted mode is the octal form of the bits set: owner 6, group 4 and others 4
  // give "0644".
  const struct {
    std::string text;
    fs::perms mode;
    std::optional<ExposedConfigFile> want;  // path filled below
  } cases[] = {
      {R"({"slt_pwd":"pw"})", kPrivate, std::nullopt},
      {R"({"slt_user":"u"})",
       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, std::nullopt},
      {R"({"slt_pwd":""})", fs::perms::owner_read | fs::perms::others_read, std::nullopt},
      {R"({"slt_pwd":"pw"})", kPrivate | fs::perms::group_read | fs::perms::others_read,
       ExposedConfigFile{.path = {},
                         .mode = "0644",
                         .keys = "slt_pwd",
                         .reason = "may be used by its group or others (mode 0644); allow its "
                                   "owner alone (chmod 600)"}},
      {R"({"postgres_coredb":"user=u password=pw","postgres_sttdb":"postgresql://u:pw@h/d"})",
       fs::perms::owner_read | fs::perms::group_read,
       ExposedConfigFile{.path = {},
                         .mode = "0440",
                         .keys = "postgres_coredb, postgres_sttdb",
                         .reason = "may be used by its group or others (mode 0440); allow its "
                                   "owner alone (chmod 600)"}},
      {R"({"postgres_coredb":"user=u dbname=d"})", fs::perms::owner_read | fs::perms::group_read,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = Write("config.json", c.text);
    // The mode is set after writing because the one a new file gets depends on the process's
    // umask.
    fs::permissions(path, c.mode);
    // Fresh for each row, since loadConfig sets it but never clears it.
    std::optional<ExposedConfigFile> exposed;
    auto [config, err] = Run({"-c", path}, &exposed);
    // Some rows take away the owner's write permission, and the next Write to the same name would
    // then fail for an ordinary user. It comes before the checks so that a failed one cannot skip
    // it.
    fs::permissions(path, fs::perms::owner_all);
    EXPECT_FALSE(err) << err.Text();
    // Once both are known to agree, a report that is present means c.want can be dereferenced
    // below.
    ASSERT_EQ(exposed.has_value(), c.want.has_value());
    if (!exposed) continue;
    EXPECT_EQ(exposed->path, path);
    EXPECT_EQ(exposed->mode, c.want->mode);
    EXPECT_EQ(exposed->keys, c.want->keys);
    EXPECT_EQ(exposed->reason, c.want->reason);
  }
}

// Only the superuser can give a file away; the rule itself is tested with base/io's.
TEST_F(RuntimeConfiguration, AFileHoldingASecretOfAnotherUserIsReadAndReported) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs the superuser";
  const std::string path = Write("theirs.json", R"({"slt_pwd":"pw"})");
  // Mode 0600 shuts out group and others, which leaves the foreign owner as the one thing to
  // report.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  std::optional<ExposedConfigFile> exposed;
  auto [config, err] = Run({"-c", path}, &exposed);
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(config.SltPassword, "pw");
  ASSERT_TRUE(exposed.has_value());
  EXPECT_EQ(exposed->mode, "0600");
  // The 0 in the text is the effective user id, which the skip above guarantees.
  EXPECT_EQ(exposed->reason, "owned by user 65534, not by the user running the service (0)");
}

TEST_F(RuntimeConfiguration, PortFileInsideTheAppliance) {
  InsideAppliance();
  // Two rules with different ports show that the first is taken and not the last.
  std::string ports =
      Write("ports.json",
            R"({"internal-ports":{"rules":[{"name":"a","port":12345},{"name":"b","port":1}]}})");
  auto [config, err] = Run({"--peldor-appliance-port-file", ports});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(jsonrpc_.JsonrpcPort, 12345);
}

TEST_F(RuntimeConfiguration, GivenPortWinsOverThePortFile) {
  InsideAppliance();
  // Set before Run because the variable is read while the command line is parsed.
  setenv("JRPC_PORT", "7000", 1);
  // The port file named here does not exist, so success shows that it was never opened.
  auto [config, err] = Run({"--peldor-appliance-port-file", (dir_ / "missing.json").string()});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(jsonrpc_.JsonrpcPort, 7000);
}

TEST_F(RuntimeConfiguration, PortFileErrorsInsideTheAppliance) {
  InsideAppliance();
  // In turn: a list with no rules, an array where an object belongs, a file that is missing, and
  // no port file named at all.
  const std::vector<std::vector<std::string>> cases = {
      {"--peldor-appliance-port-file", Write("empty.json", R"({"internal-ports":{"rules":[]}})")},
      {"--peldor-appliance-port-file", Write("bad.json", R"({"internal-ports":[]})")},
      {"--peldor-appliance-port-file", (dir_ / "missing.json").string()},
      {},
  };
  // Each run fails before a port is stored, so the shared options still hold 0 and the next run
  // reaches the port file too.
  for (const auto& args : cases) {
    auto [config, err] = Run(args);
    EXPECT_TRUE(err) << (args.empty() ? "no port file" : args[1]);
  }
}

TEST_F(RuntimeConfiguration, OutsideTheAppliancePortFileIsNeverRead) {
  auto [config, err] = Run({"--peldor-appliance-port-file", (dir_ / "missing.json").string()});
  ASSERT_FALSE(err) << err.Text();
  // Being outside the appliance is no error: the port just stays 0.
  EXPECT_EQ(jsonrpc_.JsonrpcPort, 0);
}

TEST(RuntimeConfigurationExit, HelpAndCommandLineErrorsEndTheProcess) {
  jsonrpc::ServerOptions jsonrpc;
  rest::restapi::ServerOptions rest;
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program and
  // the options here stay untouched. Its last argument is a pattern for the child's standard
  // error; an empty one matches whatever was written, so those lines check the status alone.
  auto run = [&](std::vector<const char*> argv) {
    // These command lines end the process before there is an answer.
    std::ignore = runtimeConfiguration(static_cast<int>(argv.size()), argv.data(),
                                       {&jsonrpc, &rest, nullptr}, {});
  };
  EXPECT_EXIT(run({"peldor", "-h"}), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(run({"peldor", "--log-level", "verbose"}), ::testing::ExitedWithCode(1), "verbose");
  EXPECT_EXIT(run({"peldor", "--no-such-option"}), ::testing::ExitedWithCode(1), "no-such-option");
  EXPECT_EXIT(run({"peldor", "-s", "VM.i7"}), ::testing::ExitedWithCode(1), "");
}

// Only an entry that is not id:address at all is a command-line error; the others form the map
// as written.
TEST(RuntimeConfigurationExit, OnlyAnInventoryEntryWithoutAColonIsACommandLineError) {
  jsonrpc::ServerOptions jsonrpc;
  rest::restapi::ServerOptions rest;
  auto run = [&](std::vector<const char*> argv) {
    argv.insert(argv.begin(), "peldor");
    // These command lines end the process before there is an answer.
    std::ignore = runtimeConfiguration(static_cast<int>(argv.size()), argv.data(),
                                       {&jsonrpc, &rest, nullptr}, {});
  };
  EXPECT_EXIT(run({"-i", "no-colon"}), ::testing::ExitedWithCode(1), "expected id:address");
}

TEST_F(RuntimeConfiguration, InventoryEntriesFormTheMapAsWritten) {
  auto [config, err] = Run({"-i", "h1:", "-i", ":x", "-i", "h2:999.999.999.999", "-i",
                            "h3:10.0.0.1:99999", "-i", "h4:[fe80::1", "-i", "h2:10.0.0.2"});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(config.FixedInventory, (std::map<std::string, std::string>{{"h1", ""},
                                                                       {"", "x"},
                                                                       {"h2", "10.0.0.2"},
                                                                       {"h3", "10.0.0.1:99999"},
                                                                       {"h4", "[fe80::1"}}));
}

}  // namespace
}  // namespace peldor
