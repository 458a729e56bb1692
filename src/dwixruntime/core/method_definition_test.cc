/*
 * Pins the text form of a method definition, the merging of its own errors with the implicit ones,
 * and the outcome when the input or output is absent. Error names are spelled out in full because
 * they are both the lookup keys and part of the text. The text is compared literally, as the
 * provider checksum depends on it.
 */
#include "dwixruntime/core/method_definition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dwixruntime/bindings/std_errors.h"
#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixruntime::core {
namespace {

using log::LogCapture;

const MethodIdentifier kGet(InterfaceIdentifier("com.tuvora.peldor.health"), "get");

TEST(MethodDefinitionTest, TextListsKindsAndErrorsInNameOrder) {
  auto def = NewMethodDefinition(kGet, std::make_shared<data::VoidDefinition>(),
                                 std::make_shared<data::ListDefinition>(nullptr),
                                 {bindings::ALREADY_EXISTS_ERROR_DEF()});
  // The parts run together without separators, as in "getInput". The method's own already_exists
  // comes before the implicit errors only because its name sorts first.
  EXPECT_EQ(def->String(),
            "Name: com.tuvora.peldor.health.getInput: VOIDOutput: LISTError: "
            "com.tuvora.dwix.std.errors.already_existsError: "
            "com.tuvora.dwix.std.errors.internal_server_errorError: "
            "com.tuvora.dwix.std.errors.invalid_argumentError: "
            "com.tuvora.dwix.std.errors.operation_not_foundError: "
            "com.tuvora.dwix.std.errors.unexpected_input");
  EXPECT_EQ(kGet.FullyQualifiedName(), "com.tuvora.peldor.health.get");
  // Four implicit errors plus already_exists make five.
  EXPECT_EQ(def->ErrorDefinitions().size(), 5u);
  EXPECT_TRUE(def->HasErrorDefinition("com.tuvora.dwix.std.errors.already_exists"));
  EXPECT_FALSE(def->HasErrorDefinition("com.tuvora.dwix.std.errors.not_found"));
  EXPECT_EQ(def->ErrorDefinition("com.tuvora.dwix.std.errors.not_found")->Name(), "");

  // An empty id leaves out the "Name: " part, while an optional without an element keeps its
  // "Output: " label with no kind after it. rfind from position 0 tests the prefix only, so the
  // error names that follow are not compared.
  auto optional = NewMethodDefinition(MethodIdentifier(), std::make_shared<data::VoidDefinition>(),
                                      std::make_shared<data::OptionalDefinition>(nullptr), {});
  EXPECT_EQ(optional->String().rfind("Input: VOIDOutput: Error: ", 0), 0u);
}

TEST(MethodDefinitionTest, OwnDefinitionsReplaceImplicitOnes) {
  auto own = bindings::CreateStdErrorDefinition("com.tuvora.dwix.std.errors.invalid_argument");
  auto def = NewMethodDefinition(kGet, std::make_shared<data::VoidDefinition>(),
                                 std::make_shared<data::VoidDefinition>(), {own});
  // This compares pointers: the lookup must return the very object passed in, not an equal
  // definition.
  EXPECT_EQ(def->ErrorDefinition("com.tuvora.dwix.std.errors.invalid_argument"), own);
  // The count stays at four because the own definition took the place of the implicit one instead
  // of joining it.
  EXPECT_EQ(def->ErrorDefinitions().size(), 4u);
}

TEST(MethodDefinitionTest, AbsentDefinitionsGiveAnEmptyOneAndALogLine) {
  // Must exist before the call whose log line it is to catch.
  LogCapture captured;
  auto def = NewMethodDefinition(kGet, std::make_shared<data::VoidDefinition>(), nullptr, {});
  EXPECT_EQ(def->String(), "");
  EXPECT_FALSE(def->HasErrorDefinition("com.tuvora.dwix.std.errors.internal_server_error"));
  EXPECT_TRUE(def->ErrorDefinitions().empty());
  // Comparing the whole list also shows that exactly one error was logged.
  EXPECT_EQ(captured.Texts(LogCapture::kError),
            std::vector<std::string>{"Output data definition of the MethodIdentifier: "
                                     "com.tuvora.peldor.health.get is missing."});
  // The result is ignored here; only the message naming the input matters.
  NewMethodDefinition(kGet, nullptr, std::make_shared<data::VoidDefinition>(), {});
  EXPECT_TRUE(captured.Contains("Input data definition of the MethodIdentifier"));
}

}  // namespace
}  // namespace peldor::dwixruntime::core
