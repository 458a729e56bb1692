/*
 * Checks captured stack traces from capture to printed names. Three nested helpers with frames of
 * their own give a trace a known order, FunctionsOf cuts the printed text down to its function
 * lines, and the tests compare those with full function names. Naming is also run from several
 * threads at once, and NameCodePlaces is called directly on addresses inside the program, inside a
 * library and outside both.
 */
#include "base/errors/stack.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/code_places.h"

namespace peldor::base {
namespace {

// The function lines of a trace (every other line), innermost first.
std::vector<std::string> FunctionsOf(const std::string& trace) {
  std::vector<std::string> functions;
  size_t at = 0;
  for (bool function = true; at < trace.size(); function = !function) {
    // On a last line without a newline, end is npos: substr then clamps to the rest of the text,
    // and at moves to the end so that the loop stops.
    const size_t end = trace.find('\n', at);
    if (function) functions.push_back(trace.substr(at, end - at));
    at = end == std::string::npos ? trace.size() : end + 1;
  }
  return functions;
}

// Kept out of line so that each helper has a frame and a symbol. Inlined into its caller, its name
// would be missing from the trace.
[[gnu::noinline]] StackTrace CapturedInStackInner(int skip) { return StackTrace::Capture(skip); }
[[gnu::noinline]] StackTrace CapturedInStackMiddle(int skip) { return CapturedInStackInner(skip); }
[[gnu::noinline]] StackTrace CapturedInStackOuter(int skip) { return CapturedInStackMiddle(skip); }

TEST(StackTrace, NamesTheCallingFunctionsInnermostFirst) {
  const std::string trace = CapturedInStackOuter(0).ToString();
  const std::vector<std::string> functions = FunctionsOf(trace);
  // Stops the test here, since the indexing below would read past a shorter vector. Four is the
  // three helpers and the test body.
  ASSERT_GE(functions.size(), 4u) << trace;
  const std::string ns = "peldor::base::(anonymous namespace)::";
  EXPECT_EQ(functions[0], ns + "CapturedInStackInner(int)") << trace;
  EXPECT_EQ(functions[1], ns + "CapturedInStackMiddle(int)") << trace;
  EXPECT_EQ(functions[2], ns + "CapturedInStackOuter(int)") << trace;
  EXPECT_EQ(functions[3], ns + "StackTrace_NamesTheCallingFunctionsInnermostFirst_Test::TestBody()")
      << trace;
  // Each place is the executable and an address within it.
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_TRUE(trace.starts_with(functions[0] + "\n\t" + program + "+0x")) << trace;

  // Skipping one frame drops CapturedInStackInner, so its caller comes first.
  const std::vector<std::string> skipped = FunctionsOf(CapturedInStackOuter(1).ToString());
  ASSERT_GE(skipped.size(), 1u);
  EXPECT_EQ(skipped[0], ns + "CapturedInStackMiddle(int)");
  EXPECT_TRUE(StackTrace().Empty());
  EXPECT_EQ(StackTrace().ToString(), "");
}

TEST(StackTrace, ThreadsNamingTheirFirstTracesAtOnceAgree) {
  // Sized before any thread starts: each thread writes through a reference to its own element, so
  // nothing may reallocate and no lock is needed.
  std::vector<std::string> traces(8);
  {
    // The jthreads join when this block ends, so all the writes are finished before the strings
    // are read below.
    std::vector<std::jthread> threads;
    for (std::string& t : traces) {
      threads.emplace_back([&t] { t = FunctionsOf(CapturedInStackOuter(0).ToString())[0]; });
    }
  }
  for (const std::string& t : traces) {
    EXPECT_EQ(t, "peldor::base::(anonymous namespace)::CapturedInStackInner(int)");
  }
}

TEST(CodePlaces, ProgramLibraryAndNowhere) {
  // In order: a function of this program, one looked up among the dynamic symbols, and an address
  // that belongs to no loaded object.
  const uintptr_t addresses[] = {
      reinterpret_cast<uintptr_t>(&CapturedInStackMiddle),
      reinterpret_cast<uintptr_t>(dlsym(RTLD_DEFAULT, "getpid")),
      1,
  };
  const std::vector<CodePlace> places = NameCodePlaces(addresses);
  ASSERT_EQ(places.size(), 3u);
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();

  EXPECT_EQ(places[0].function, "peldor::base::(anonymous namespace)::CapturedInStackMiddle(int)");
  EXPECT_EQ(places[0].object, program);
  // From its dynamic symbols, in a library of its own (or a sanitizer's stand-in for it).
  EXPECT_TRUE(places[1].function.ends_with("getpid")) << places[1].function;
  EXPECT_NE(places[1].object, "");
  EXPECT_NE(places[1].object, program);

  EXPECT_EQ(places[2].function, "");
  EXPECT_EQ(places[2].object, "");
}

}  // namespace
}  // namespace peldor::base
