// Records may hold handles (reflect/handle.h), which the codec never enters: it writes null for
// them and reads only null into them.
#include "base/reflect/handle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/reflect/type_of.h"

namespace handletypes {

class Shape {
 public:
  virtual ~Shape() = default;
  virtual int Corners() const = 0;
};
PELDOR_HANDLE(Shape, "shapes")

class Square final : public Shape {
 public:
  int Corners() const override { return 4; }
};

struct Holder {
  std::string Name;
  std::shared_ptr<Shape> Shape_;
};
PELDOR_RECORD(Holder, "shapes", PELDOR_FIELD(Name, R"(json:"name")"),
              PELDOR_FIELD(Shape_, R"(json:"shape")"))

}  // namespace handletypes

namespace peldor::base::json {
namespace {

TEST(HandleTest, DescribedAsANamedInterfaceTheCodecNeverEnters) {
  const reflect::Type* t = reflect::TypeOf<std::shared_ptr<handletypes::Shape>>();
  EXPECT_EQ(t->kind, reflect::Kind::kInterface);
  EXPECT_EQ(t->String(), "shapes.Shape");

  handletypes::Holder h{"a", std::make_shared<handletypes::Square>()};
  // is_nil takes the address of the shared_ptr, not of the shape. The handle is set here, so the
  // null written below can't come from an empty one.
  EXPECT_FALSE(t->ops.is_nil(&h.Shape_));
  EXPECT_EQ(Marshal(h).value, R"({"name":"a","shape":null})");

  // A true result means an error, so this decode succeeds, and its null clears the handle set
  // above.
  EXPECT_FALSE(Unmarshal(R"({"shape":null})", h));
  EXPECT_EQ(h.Shape_, nullptr);
  // Filled again because the null just emptied it; otherwise the last check couldn't show that a
  // refused object leaves the old handle in place.
  h.Shape_ = std::make_shared<handletypes::Square>();
  EXPECT_TRUE(Unmarshal(R"({"shape":{"corners":4}})", h));
  EXPECT_NE(h.Shape_, nullptr);
}

}  // namespace
}  // namespace peldor::base::json
