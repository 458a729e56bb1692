// The localizer is set once per process, so each scenario runs in a child process of its own and
// reports by its exit status (the reasons of a failure go to its standard error).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "dwix/common/localized_error.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/log/log_capture.h"
#include "testing/source_root.h"

namespace peldor::dwix::common {
namespace {

namespace errors = dwixlib::dwix::std_::errors;
using dwixruntime::log::LogCapture;

// A new empty directory of this process.
std::filesystem::path FreshDirectory(std::string_view name) {
  // The process id keeps test processes running at the same time from sharing a directory.
  auto dir = std::filesystem::temp_directory_path() /
             ("peldor-localizer-" + std::to_string(::getpid()) + "-" + std::string(name));
  // Process ids are reused, so a directory left by an earlier run is emptied first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The one message of a not_found error, or null with the reason on standard error.
const dwixlib::dwix::std_::LocalizableMessage* NotFoundMessage(const base::Error& err) {
  // The returned pointer leads into the record held by `err`, so callers keep the error in a named
  // variable for as long as they use the message.
  const auto* record = errors::AsStdError<errors::NotFound>(err);
  if (record == nullptr || !record->Messages || record->Messages->size() != 1) {
    std::cerr << "not a not_found error with one message: " << err.Text() << "\n";
    return nullptr;
  }
  return &record->Messages->front();
}

// Hands the condition back so that callers can combine checks; they write the call before `&& ok`,
// which lets later checks run and report after an earlier one has failed.
bool Expect(bool condition, std::string_view what) {
  if (!condition) std::cerr << "failed: " << what << "\n";
  return condition;
}

// With an empty directory there is no bundle to open, yet the error still gets its type and
// message id. Only the id is compared, because the text falls back to the unknown-id wording.
TEST(InitLocalizerTest, AMissingBundleIsLoggedAndErrorsAreStillMade) {
  // In this style the child starts the test binary anew and runs just this test, so it begins with
  // no localizer set, whatever other tests have done in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child's exit status carries the result, and the empty pattern accepts whatever it printed.
  // The directory is removed by hand before std::exit, which does not unwind the block's local
  // variables. The message pointer is tested before its id is read, so a wrong error type ends in
  // status 1 and not in a crash.
  EXPECT_EXIT(
      {
        const auto dir = FreshDirectory("missing");
        LogCapture captured;
        InitLocalizer(dir.string());
        bool ok = Expect(captured.Contains((dir / "ResourceBundle_en.properties").string()),
                         "the factory logs the bundle it could not open");
        const base::Error err = NewLocalizedError(
            dwixruntime::core::NewExecutionContext(nullptr, nullptr), kErrorTypeNotFound,
            "com.tuvora.peldor.endpoint_not_found", MessageArgs{{"id", "7"}});
        const auto* message = NotFoundMessage(err);
        ok = Expect(message != nullptr, "a not_found error") && ok;
        ok = message != nullptr &&
             Expect(message->Id == "com.tuvora.peldor.endpoint_not_found", "its message id") && ok;
        std::filesystem::remove_all(dir);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The fixture bundle holds a single message. After a second call naming the repository's bundle,
// that message must still read "Fixture text for 7.", and an id outside the fixture must still
// read as unknown; a replaced bundle would break the first check, a merged one the second.
TEST(InitLocalizerTest, OnlyTheFirstCallLoadsABundle) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The stream that writes the fixture is a temporary, so the file is flushed and closed at the
  // end of its statement, before InitLocalizer reads it.
  EXPECT_EXIT(
      {
        const auto dir = FreshDirectory("fixture");
        std::ofstream(dir / "ResourceBundle_en.properties")
            << "com.tuvora.peldor.endpoint_not_found=Fixture text for {id}.\n";
        InitLocalizer(dir.string());
        InitLocalizer(peldor::testing::SourceRoot() + "/resources/messages");
        const auto ctx = dwixruntime::core::NewExecutionContext(nullptr, nullptr);

        const base::Error fromFixture =
            NewLocalizedError(ctx, kErrorTypeNotFound, "com.tuvora.peldor.endpoint_not_found",
                              MessageArgs{{"id", "7"}});
        const auto* fixtureMessage = NotFoundMessage(fromFixture);
        bool ok = fixtureMessage != nullptr &&
                  Expect(fixtureMessage->DefaultMessage == "Fixture text for 7.",
                         "the fixture's text: " + fixtureMessage->DefaultMessage);

        const base::Error onlyShipped =
            NewLocalizedError(ctx, kErrorTypeNotFound, "com.tuvora.peldor.counter_set_not_found",
                              MessageArgs{{"id", "3"}});
        const auto* shippedMessage = NotFoundMessage(onlyShipped);
        ok = shippedMessage != nullptr &&
             Expect(shippedMessage->DefaultMessage ==
                        "Unknown message ID com.tuvora.peldor.counter_set_not_found requested",
                    "the unknown-id text: " + shippedMessage->DefaultMessage) &&
             ok;
        std::filesystem::remove_all(dir);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace peldor::dwix::common
