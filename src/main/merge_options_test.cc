/*
 * Runs mergeOptions over a table of cases, each made of three functions: one fills the record
 * standing for the file, one fills the options, and one checks the result. Both records start from
 * their defaults, so a case sets only the fields it is about. The merge writes into the file's
 * record, which is the one the check reads.
 */
#include "main/merge_options.h"

#include <gtest/gtest.h>

#include <functional>

namespace peldor {
namespace {

struct MergeCase {
  const char* name;
  std::function<void(peldorConfig&)> file;
  std::function<void(peldorConfig&)> options;
  std::function<void(const peldorConfig&)> check;
};

TEST(MergeOptions, AppliesEachKindOfOption) {
  const MergeCase cases[] = {
      {"disable_pm in the file, no option", [](auto& f) { f.DisablePM = true; }, [](auto&) {},
       [](const auto& c) {
         // An option not given leaves the file's true in place, and EnablePM comes out as its
         // negation although neither record set it.
         EXPECT_TRUE(c.DisablePM);
         EXPECT_FALSE(c.EnablePM);
       }},
      {"EnablePM in the file has no effect", [](auto& f) { f.EnablePM = false; }, [](auto&) {},
       [](const auto& c) { EXPECT_TRUE(c.EnablePM); }},
      {"BypassAuth in the file without the option", [](auto& f) { f.BypassAuth = true; },
       [](auto&) {}, [](const auto& c) { EXPECT_FALSE(c.BypassAuth); }},
      {"option wins over the file's level", [](auto& f) { f.LogLevel = "debug"; },
       [](auto& o) { o.LogLevel = "info"; }, [](const auto& c) { EXPECT_EQ(c.LogLevel, "info"); }},
      {"zero option keeps the file's value", [](auto& f) { f.LogMaxSize = 7; },
       [](auto& o) { o.LogMaxSize = 0; }, [](const auto& c) { EXPECT_EQ(c.LogMaxSize, 7); }},
      {"negative option replaces", [](auto& f) { f.SltPort = 443; },
       [](auto& o) { o.SltPort = -1; }, [](const auto& c) { EXPECT_EQ(c.SltPort, -1); }},
      {"set-only flag switches on", [](auto&) {}, [](auto& o) { o.PostgresContainerCreate = true; },
       [](const auto& c) { EXPECT_TRUE(c.PostgresContainerCreate); }},
      {"optional value given as zero replaces", [](auto& f) { f.HostDataChannelSize = 10; },
       [](auto& o) { o.HostDataChannelSize = 0; },
       [](const auto& c) { EXPECT_EQ(c.HostDataChannelSize, 0); }},
      {"optional value not given keeps the file's", [](auto& f) { f.NaxtWSSWorkerCount = 3; },
       [](auto&) {}, [](const auto& c) { EXPECT_EQ(c.NaxtWSSWorkerCount, 3); }},
      {"non-empty map replaces",
       [](auto& f) {
         f.FixedInventory = {{"a", "1"}};
       },
       [](auto& o) {
         o.FixedInventory = {{"b", "2"}};
       },
       [](const auto& c) {
         // The map is replaced whole, not joined key by key: "a" from the file is gone.
         EXPECT_EQ(c.FixedInventory, (std::map<std::string, std::string>{{"b", "2"}}));
       }},
      {"empty list keeps the file's",
       [](auto& f) {
         // One mapping in the file against an empty list in the options, which counts as not
         // given, so the size stays 1.
         f.AcqSynthOptions = {{"HOST", 1, 1, "FIXED", 10, 5}};
       },
       [](auto&) {}, [](const auto& c) { EXPECT_EQ(c.AcqSynthOptions.size(), 1u); }},
      {"64-bit sizes replace", [](auto& f) { f.TsdbSizeMaxBytes = 1; },
       [](auto& o) { o.TsdbSizeMaxBytes = int64_t{1} << 40; },
       [](const auto& c) { EXPECT_EQ(c.TsdbSizeMaxBytes, int64_t{1} << 40); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh records for each case, so no value carries over from the one before.
    peldorConfig file;
    peldorConfig options;
    c.file(file);
    c.options(options);
    // The argument order matters: the first record is only read, the second is changed in place.
    mergeOptions(options, file);
    c.check(file);
  }
}

}  // namespace
}  // namespace peldor
