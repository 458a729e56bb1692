/*
 * Checks the English message catalogue and the runtime errors built from it. The catalogue tests
 * render ids through the default formatter, and one of them also reads the raw properties text
 * line by line to count entries. The error tests then build errors by id and compare their text,
 * kept arguments and log records. A LogCapture sees only what is logged while it lives, so each
 * test that checks the log creates one before the calls it measures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "dwixruntime/l10n/error.h"
#include "dwixruntime/l10n/message_formatter.h"
#include "dwixruntime/l10n/raised_messages_test_util.h"
#include "dwixruntime/l10n/runtime/runtime_properties_en.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixruntime::l10n {
namespace {

using log::LogCapture;

// Fills each "{name}" of a text with "<name>", as the test's arguments do.
MessageArgs ArgsFor(const std::string& text, std::string& filled) {
  MessageArgs args;
  filled = text;
  static const std::regex placeholder(R"(\{(\w+)\})");
  // Matching runs over `text` while replacing is left to the copy in `filled`, so the iterators
  // stay valid. A name used twice gives one argument, and "%s" marks give none because they have
  // no braces.
  for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
    args[(*it)[1]] = "<" + (*it)[1].str() + ">";
  }
  for (const auto& [name, value] : args) {
    // Searches again from the start until no "{name}" is left, so repeats are filled too. It ends
    // because the value "<name>" holds no braces: "Service '{serviceName}' not found" becomes
    // "Service '<serviceName>' not found". The 2 added to the length covers both braces.
    for (size_t at; (at = filled.find("{" + name + "}")) != std::string::npos;) {
      filled.replace(at, name.size() + 2, value);
    }
  }
  return args;
}

TEST(RuntimeCatalogueTest, RaisedMessagesRenderTheirExactTexts) {
  const MessageFormatter& f = DefaultMessageFormatter();
  LogCapture captured;
  for (const RaisedMessage& m : kRaisedMessages) {
    std::string want;
    const MessageArgs args = ArgsFor(m.text, want);
    EXPECT_EQ(f.GetLocalizedMessage(m.id, args), want) << m.id;
  }
  // Rendering a known id with its full set of arguments must not log an error.
  EXPECT_TRUE(captured.Texts(LogCapture::kError).empty());
}

TEST(RuntimeCatalogueTest, HoldsEveryIdInTwoGroupsAroundOneComment) {
  const MessageFormatter& f = DefaultMessageFormatter();
  for (const char* id : kOtherMessageIds) {
    // Without arguments the exact text is of no interest here; only the fallback for an id that
    // was not loaded would contain these words.
    EXPECT_EQ(f.GetLocalizedMessage(id, {}).find("Unknown message ID"), std::string::npos) << id;
  }
  std::istringstream in{std::string(runtime::RuntimeProperties_EN)};
  int before = 0;
  int after = 0;
  int comments = 0;
  std::vector<std::string> ids;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    // The comment line is the divider: entries read before it count in `before`, later ones in
    // `after`.
    if (line[0] == '#') {
      ++comments;
      continue;
    }
    (comments == 0 ? before : after)++;
    std::string id = line.substr(0, line.find('='));
    // Some entries have a blank before "=", as in "dwix.connection = ...". It is cut off so that
    // ids compare equal however they are spaced.
    id.erase(id.find_last_not_of(' ') + 1);
    ids.push_back(id);
  }
  EXPECT_EQ(comments, 1);
  EXPECT_EQ(before, 103);
  EXPECT_EQ(after, 64);
  std::sort(ids.begin(), ids.end());
  // 103 and 64 make 167 entries but only 166 different ids, because
  // dwix.bindings.typeconverter.dict.missing.key stands in both groups. The sort is needed first,
  // since std::unique drops only neighbouring repeats.
  EXPECT_EQ(std::unique(ids.begin(), ids.end()) - ids.begin(), 166);
}

TEST(NewRuntimeErrorTest, FillsTheEnglishTextKeepsTheArgumentsAndLogsOnce) {
  LogCapture captured;
  base::Error err = NewRuntimeError("dwix.data.structure.name.mismatch",
                                    {{"actualName", "x"}, {"expectedName", "y"}});
  const std::string text = "Name mismatch for structure. Expected 'y', but got 'x'";
  EXPECT_EQ(err.Text(), text);
  const Error* runtime = AsRuntimeError(err);
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(runtime->ID(), "dwix.data.structure.name.mismatch");
  EXPECT_EQ(runtime->Text(), text);
  EXPECT_EQ(runtime->Args(), (MessageArgs{{"actualName", "x"}, {"expectedName", "y"}}));
  // Comparing the whole list proves there was exactly one error record. It has to come before the
  // errors made below, which would add records of their own.
  EXPECT_EQ(captured.Texts(LogCapture::kError), std::vector<std::string>{text});

  base::Error nil = NewRuntimeErrorNoParam("dwix.bindings.typeconverter.nil.type");
  EXPECT_EQ(nil.Text(), "Binding type cannot be nil");
  EXPECT_TRUE(AsRuntimeError(nil)->Args().empty());
  // An unknown id still yields an error, whose text names the id asked for.
  EXPECT_EQ(NewRuntimeError("no.such.msg").Text(), "Unknown message ID no.such.msg requested");
  EXPECT_EQ(AsRuntimeError(base::Error::New("plain")), nullptr);
}

// A text holding "%" is logged as it is, never used as a format.
TEST(NewRuntimeErrorTest, ArgumentsAreNeverFormats) {
  LogCapture captured;
  base::Error err = NewRuntimeError("dwix.server.timedout", {{"errMsg", "100%d %s"}});
  EXPECT_EQ(err.Text(), "Request Timed out: 100%d %s");
  // Count compares whole texts, so if "%d" or "%s" were expanded on the way to the log, the result
  // would be 0.
  EXPECT_EQ(captured.Count(LogCapture::kError, "Request Timed out: 100%d %s"), 1);
}

// The runtime formatter is made once even when eight threads ask for it first. Run in a child
// process so that no earlier test has made it already.
TEST(DefaultMessageFormatterTest, MadeOnceWhenThreadsArriveTogether) {
  // This style runs the test binary afresh for the child instead of only forking, so the child
  // does not inherit a formatter the parent has already made.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LogCapture captured;
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
          // Each thread logs one error, hence 8 errors against a single creation record. The
          // capture is installed before the threads start, or that record could be missed.
          threads.emplace_back(
              [] { std::ignore = NewRuntimeErrorNoParam("dwix.bindings.typeconverter.nil.type"); });
        }
        for (std::thread& t : threads) t.join();
        const int made = captured.Count(
            LogCapture::kInfo, "Message formatter created for en, en, UTC, 2, SHORT_DATE_TIME");
        const int errors = captured.Count(LogCapture::kError, "Binding type cannot be nil");
        std::exit(made == 1 && errors == 8 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace peldor::dwixruntime::l10n
