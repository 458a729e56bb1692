/*
 * Pins the console output byte by byte, so a change of layout shows up as a failing test. Entries
 * are built by hand and rendered to a string, with no logger, sink or clock involved. The smaller
 * tests cover level colours, special field values, time and caller paths.
 */
#include "plogger/console_encoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace peldor::plogger {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The 999 ms show that fractions are cut off: rounding would print 12:34:57.
const base::Time kTime = base::Time(seconds(1714566896)) + milliseconds(999);  // 12:34:56.999Z

std::string Line(const Entry& e, bool colour = false) {
  std::string out;
  AppendConsoleLine(out, e, colour);
  return out;
}

TEST(ConsoleEncoder, WritesTheLineLayout) {
  const std::vector<Field> constant{String("Peldor", "MVP")};
  const Field k = Int("k", 1);
  // The quotes and the newline must come out escaped, while `<b>` stays as it is because HTML
  // escaping is off.
  const Field s = String("s", "a \"quoted\" <b>\n");
  const Field d = Duration("took", milliseconds(1500));
  // An empty error gives a field that is skipped. It sits between two written ones, so a leftover
  // comma or key would show.
  const Field none = Err(base::Error());
  const Field err = Err(base::Error::New("disk full"));
  const Field* fields[] = {&k, &s, &d, &none, &err};
  // Taken once and used for both the entry and the expected text, so moving the test within the
  // file does not break it.
  const std::source_location loc = std::source_location::current();
  const std::string want_caller = "plogger/console_encoder_test.cc:" + std::to_string(loc.line());

  // Entry only refers to the fields and their array, so these locals must outlive each call of
  // Line.
  Entry e{Level::Error, kTime, loc, "boom", constant, fields, ""};
  EXPECT_EQ(Line(e), "2024-05-01T12:34:56Z\tERROR\t" + want_caller +
                         "\tboom\t{\"Peldor\": \"MVP\", \"k\": 1, \"s\": \"a \\\"quoted\\\" "
                         "<b>\\n\", \"took\": 1.5, \"error\": \"disk full\"}\n");

  // Clearing the record's own fields leaves the constant one in the braces.
  e.fields = {};
  // This stack ends in a newline, yet the expected line ends in just one.
  e.stack = "main()\n\tmain.cc:3\n";
  EXPECT_EQ(Line(e), "2024-05-01T12:34:56Z\tERROR\t" + want_caller +
                         "\tboom\t{\"Peldor\": \"MVP\"}\nmain()\n\tmain.cc:3\n");
}

TEST(ConsoleEncoder, ColoursTheLevelOnlyWhenAsked) {
  const struct {
    Level level;
    const char* coloured;
  } cases[] = {
      {Level::Debug, "\x1b[35mDEBUG\x1b[0m"},   {Level::Info, "\x1b[34mINFO\x1b[0m"},
      {Level::Warn, "\x1b[33mWARN\x1b[0m"},     {Level::Error, "\x1b[31mERROR\x1b[0m"},
      {Level::DPanic, "\x1b[31mDPANIC\x1b[0m"}, {Level::Panic, "\x1b[31mPANIC\x1b[0m"},
      {Level::Fatal, "\x1b[31mFATAL\x1b[0m"},
  };
  for (const auto& c : cases) {
    Entry e{c.level, kTime, std::source_location::current(), "m", {}, {}, ""};
    // The tabs on both sides prove that the escape sequences wrap the level and nothing else.
    EXPECT_NE(Line(e, true).find(std::string("\t") + c.coloured + "\t"), std::string::npos)
        << LevelName(c.level);
    const std::string plain = Line(e, false);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);
    EXPECT_NE(plain.find(std::string("\t") + std::string(LevelName(c.level)) + "\t"),
              std::string::npos);
  }
}

TEST(ConsoleEncoder, WritesFloatsAndSpecialValuesAsJson) {
  const Field f = Float("f", 0.1);
  // JSON has no infinity, so the quoted word is expected.
  const Field inf = Float("inf", -1.0 / 0.0);
  const Field b = Bool("b", false);
  // The largest 64-bit value would print as -1 if it passed through a signed type.
  const Field u = Uint("u", 18446744073709551615ull);
  const Field any = Any("m", R"({"a":[1,2]})");
  const Field* fields[] = {&f, &inf, &b, &u, &any};
  Entry e{Level::Info, kTime, std::source_location::current(), "m", {}, fields, ""};
  const std::string line = Line(e);
  EXPECT_NE(line.find(R"({"f": 0.1, "inf": "-Inf", "b": false, "u": 18446744073709551615, )"
                      R"("m": {"a":[1,2]}})"),
            std::string::npos)
      << line;
}

TEST(ConsoleEncoder, TimeIsUtcInWholeSeconds) {
  // The last two times lie 86401 seconds apart, across the leap day 29 February 2000.
  const struct {
    base::Time time;
    const char* want;
  } cases[] = {
      {kTime, "2024-05-01T12:34:56Z"},
      {base::Time(seconds(0)), "1970-01-01T00:00:00Z"},
      {base::Time(seconds(951782399)) + milliseconds(500), "2000-02-28T23:59:59Z"},
      {base::Time(seconds(951868800)), "2000-03-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendUtcSeconds(out, c.time);
    EXPECT_EQ(out, c.want);
  }
}

TEST(ConsoleEncoder, CallerIsLastDirectoryAndFile) {
  EXPECT_EQ(ShortCallerPath("/work/main/src/plogger/core.cc"), "plogger/core.cc");
  EXPECT_EQ(ShortCallerPath("plogger/core.cc"), "plogger/core.cc");
  EXPECT_EQ(ShortCallerPath("core.cc"), "core.cc");
  // A file directly under the root has no directory to show, so its slash stays.
  EXPECT_EQ(ShortCallerPath("/core.cc"), "/core.cc");
}

}  // namespace
}  // namespace peldor::plogger
