/*
 * Checks which members the error model demands and how it is written as JSON.
 */
#include "oaprestserver/models/error.h"

#include <gtest/gtest.h>

#include "base/json/encode.h"

namespace peldor::oaprestserver::models {
namespace {

TEST(ErrorModel, BothMembersAreRequiredAndWrittenUnderTheirKeys) {
  EXPECT_FALSE(Validate(Error{500, "OAP peldor service is not alive"}));
  // Zero and the empty text are values that are present; only an unset optional counts as missing.
  EXPECT_FALSE(Validate(Error{0, ""}));

  base::Error err = Validate(Error{});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "validation failure list");
  const auto* list = err.As<base::openapi::CompositeValidationError>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Errors.size(), 2u);
  // The failures come in the order of the fields in the record.
  EXPECT_EQ(list->Errors[0].Text(), "code in body is required");
  EXPECT_EQ(list->Errors[1].Text(), "message in body is required");
  EXPECT_EQ(Validate(Error{7, std::nullopt})
                .As<base::openapi::CompositeValidationError>()
                ->Errors.front()
                .Text(),
            "message in body is required");

  auto [json, encodeErr] = base::json::Marshal(Error{500, "not <alive>"});
  ASSERT_FALSE(encodeErr);
  EXPECT_EQ(json, R"({"code":500,"message":"not \u003calive\u003e"})");
}

}  // namespace
}  // namespace peldor::oaprestserver::models
