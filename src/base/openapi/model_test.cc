/*
 * Checks the validation of required members and the JSON form of models on a small record with two
 * optional members and one plain one.
 */
#include "base/openapi/model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"

namespace peldor::base::openapi {

struct Part {
  std::optional<std::string> Label;
  std::optional<std::vector<std::string>> Tags;
  std::string Note;

  friend bool operator==(const Part&, const Part&) = default;
};
PELDOR_RECORD(Part, "openapi", PELDOR_FIELD(Label, R"(json:"label")"),
              PELDOR_FIELD(Tags, R"(json:"tags")"), PELDOR_FIELD(Note, R"(json:"note,omitempty")"))

namespace {

// Needs an error that carries a CompositeValidationError, as a failed record validation returns.
std::vector<std::string> Texts(const Error& err) {
  std::vector<std::string> out;
  for (const Error& e : err.As<CompositeValidationError>()->Errors) out.push_back(e.Text());
  return out;
}

TEST(ModelTest, RequiredMembersMustBePresentEvenWhenEmpty) {
  // An empty text and an empty list are present values, so they pass.
  EXPECT_FALSE(Validate(Part{"", std::vector<std::string>{}, ""}));

  Error err = Validate(Part{});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "validation failure list");
  EXPECT_EQ(Texts(err),
            (std::vector<std::string>{"label in body is required", "tags in body is required"}));
}

TEST(ModelTest, AListValidatesItsPresentElementsAndKeepsTheFirstFailure) {
  // The absent element is skipped, "a" passes with its empty list, and "b" fails because {} leaves
  // Tags absent. The last element lacks both members but is never reached.
  std::vector<std::optional<Part>> list{std::nullopt, Part{"a", std::vector<std::string>{}, ""},
                                        Part{"b", {}, ""}, Part{}};
  Error err = Validate(list);
  ASSERT_TRUE(err);
  // No "2." stands before the name: the index is added only to a single ValidationFailure, not to
  // a record's list.
  EXPECT_EQ(Texts(err), (std::vector<std::string>{"tags in body is required"}));
  EXPECT_FALSE(Validate(std::vector<std::optional<Part>>{std::nullopt}));
}

TEST(ModelTest, BinaryFormIsTheJson) {
  auto [none, noneErr] = MarshalBinary<Part>(nullptr);
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(noneErr);

  Part part{std::nullopt, std::vector<std::string>{}, ""};
  EXPECT_EQ(MarshalBinary(&part).value, R"({"label":null,"tags":[]})");

  Part read{"old", std::nullopt, "kept?"};
  ASSERT_FALSE(UnmarshalBinary(R"({"label":"new"})", read));
  // Note is cleared, because the decoded model replaces the old one whole.
  EXPECT_EQ(read, (Part{"new", std::nullopt, ""}));
  EXPECT_TRUE(UnmarshalBinary(R"({"label":)", read));
  EXPECT_EQ(read, (Part{"new", std::nullopt, ""}));
}

}  // namespace
}  // namespace peldor::base::openapi
