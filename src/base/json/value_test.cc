/*
 * Checks a JSON value tree through its parser and writer: text is parsed, parts are copied, moved
 * or changed, and the result is compared as written text. The recurring concern is ownership,
 * since parts and copies must keep their contents after the source is reset or destroyed, and a
 * change to one copy must not show in another.
 */
#include "base/json/value.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json/parse.h"
#include "base/json/write.h"

namespace peldor::base::json {
namespace {

Value MustParse(std::string_view text) {
  auto [v, err] = Parse(text);
  // Does not stop the test: gtest's fatal ASSERT forms need a function returning void, so after a
  // failed parse the caller still receives v.
  EXPECT_FALSE(err) << text << ": " << err.Text();
  return v;
}

// Holds both short texts such as "v" and texts of 32 and 33 bytes, so the ownership tests meet
// both sizes.
constexpr std::string_view kDocument =
    R"({"id":"a-rather-long-request-identifier","n":12,"list":[1,{"deep":["x","y"]}],)"
    R"("nested":{"k":"v","text":"longer than sixteen bytes of text"}})";

TEST(Value, PartsOfADocumentOutliveIt) {
  Value list, id, nested;
  {
    Value doc = MustParse(kDocument);
    list = *doc.Find("list");                 // a copy that shares the document
    id = *doc.Find("id");                     // a long text shares it too
    nested = std::move(*doc.Find("nested"));  // moved out of a tree it owns
  }
  EXPECT_EQ(Write(list), R"([1,{"deep":["x","y"]}])");
  EXPECT_EQ(id.text(), "a-rather-long-request-identifier");
  EXPECT_EQ(Write(nested), R"({"k":"v","text":"longer than sixteen bytes of text"})");
}

TEST(Value, ChangingACopyLeavesTheDocumentAsItWas) {
  const Value doc = MustParse(kDocument);
  Value copy = doc;
  // An existing key keeps its place, so n stays second in the output below, while a new key goes
  // to the end.
  copy.Set("n", Value::Number("13"));
  copy.Set("added", Value::String("new"));
  copy.Find("list")->Push(Value::Bool(true));
  copy.Find("nested")->Find("k")->Set("ignored", Value());  // a string becomes an object
  EXPECT_TRUE(copy.Remove("id"));
  EXPECT_FALSE(copy.Remove("id"));

  EXPECT_EQ(Write(doc), Write(MustParse(kDocument)));
  EXPECT_EQ(Write(copy),
            R"({"n":13,"list":[1,{"deep":["x","y"]},true],)"
            R"("nested":{"k":{"ignored":null},"text":"longer than sixteen bytes of text"},)"
            R"("added":"new"})");
}

TEST(Value, BuiltValuesCopyAndCompareDeeply) {
  Value built = Value::Object({{"a", Value::Array({Value::Number("1"), Value::String("two")})},
                               {"b", Value::Bool(false)},
                               {"long key that owns its text", Value()}});
  Value copy = built;
  copy.Find("a")->Push(Value::Number("3"));
  EXPECT_EQ(Write(built), R"({"a":[1,"two"],"b":false,"long key that owns its text":null})");
  EXPECT_NE(copy, built);
  EXPECT_EQ(MustParse(Write(built)), built);

  Value::Member member = built.members()[2];  // a copy owns its key
  // Resetting the source first means a key that merely pointed into it would now dangle.
  built = Value();
  EXPECT_EQ(member.first, "long key that owns its text");
}

TEST(Value, KindsAndTextsOfScalars) {
  const Value doc = MustParse(R"([null,true,false,"",0,"s"])");
  const auto items = doc.items();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_TRUE(items[0].IsNull());
  EXPECT_TRUE(items[1].IsBool() && items[1].AsBool());
  EXPECT_TRUE(items[2].IsBool() && !items[2].AsBool());
  EXPECT_TRUE(items[3].IsString() && items[3].text().empty());
  EXPECT_EQ(items[4].text(), "0");
  // Asking a null for text, items or members yields empty results.
  EXPECT_TRUE(items[0].text().empty() && items[0].items().empty() && items[0].members().empty());
  std::string joined = "<" + items[5].text() + ">";
  EXPECT_EQ(joined, "<s>");
}

TEST(Value, CopiesOfOneDocumentMayLiveOnSeveralThreads) {
  Value doc = MustParse(kDocument);
  std::vector<std::thread> threads;
  // Sized before the threads start, because each one holds a reference to its own element and a
  // reallocation would leave that dangling.
  std::vector<std::string> written(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([copy = doc, &out = written[static_cast<std::size_t>(i)]]() mutable {
      copy.Set("thread", Value::Number("1"));
      out = Write(*copy.Find("nested"));
    });
  }
  // Drops this thread's value while the others may still be working on their copies.
  doc = Value();
  for (auto& t : threads) t.join();
  for (const std::string& w : written) {
    EXPECT_EQ(w, R"({"k":"v","text":"longer than sixteen bytes of text"})");
  }
}

}  // namespace
}  // namespace peldor::base::json
