/*
 * Checks the native-value layer that the conversions stand on, together with the date-time and URI
 * types they carry. The record test writes a sample record through type-erased views and then
 * reads the plain struct to see that the writes arrived. The others cover type names, owning and
 * borrowing holders, RFC 3339 round trips, URI parsing and password redaction.
 */
#include "dwixruntime/bindings/native.h"

#include <gtest/gtest.h>

#include <string>

#include "dwixruntime/bindings/sample_records_test_util.h"

namespace peldor::dwixruntime::bindings {
namespace {

using testrecords::Sample;

// Looks the field up for writing, so null embedded records on the way are created. A missing field
// fails the test without stopping it and yields an absent view.
NativeRef Field(NativeRef record, std::string_view name) {
  auto f = native::FieldOf(record, name, true);
  EXPECT_TRUE(f.has_value()) << name;
  return f ? f->value : NativeRef();
}

// The conversions reach records only through these operations; a record needs no code of its
// own.
TEST(NativeTest, RecordsAreReadAndWrittenByNativeName) {
  NativeValue zero = native::NewZero(base::reflect::TypeOf<Sample>());
  // `s` and `record` refer to the same object: writes go through the view and are checked through
  // the typed pointer.
  Sample* s = NativeAs<Sample>(zero);
  ASSERT_NE(s, nullptr);
  const NativeRef record = native::RefOf(zero);

  auto setText = [](NativeRef v, std::string text) { *v.type()->ops.text(v.ptr()) = text; };
  auto setInt = [](NativeRef v, int64_t n) { v.type()->ops.set_int(v.ptr(), n); };

  setText(Field(record, "Name"), "n");
  NativeRef limit = Field(record, "Limit");
  EXPECT_TRUE(native::IsReference(limit.type()));
  EXPECT_TRUE(native::IsNull(limit));
  setInt(native::PointeeForWrite(limit), 7);
  NativeRef tags = Field(record, "Tags");
  EXPECT_TRUE(native::IsNull(tags));
  // Resizing to zero is what turns a null list into a present, empty one, a difference that
  // optional fields depend on.
  native::Resize(tags, 0);
  EXPECT_FALSE(native::IsNull(tags));
  EXPECT_EQ(native::Len(tags), 0u);
  native::Resize(tags, 1);
  setText(native::Index(tags, 0), "t");

  std::string key = "k";
  const NativeRef keyRef(base::reflect::TypeOf<std::string>(), &key);
  NativeRef sizes = Field(record, "Sizes");
  setInt(native::Insert(sizes, keyRef), 3);
  // The returned slot is ignored because a set's entries have no value to fill in.
  native::Insert(Field(record, "Members"), keyRef);
  NativeRef children = Field(record, "Children");
  native::Resize(children, 1);
  // The new element is a null reference, so the child record has to be created before its fields
  // can be set.
  NativeRef child = native::PointeeForWrite(native::Index(children, 0));
  // An enumeration keeps a text that names none of its members.
  setText(Field(child, "Colour"), "not-a-member");
  setText(Field(Field(record, "Nested"), "Label"), "inner");

  EXPECT_EQ(s->Name, "n");
  EXPECT_EQ(s->Limit, 7);
  EXPECT_EQ(s->Tags, std::vector<std::string>{"t"});
  EXPECT_EQ(s->Sizes, (std::map<std::string, int64_t>{{"k", 3}}));
  EXPECT_EQ(s->Members, std::set<std::string>{"k"});
  ASSERT_EQ(s->Children.size(), 1u);
  EXPECT_EQ(s->Children[0]->Colour.value, "not-a-member");
  EXPECT_EQ(s->Nested.Label, "inner");

  int entries = 0;
  native::ForEachEntry(sizes, [&](NativeRef k, NativeRef v) {
    EXPECT_EQ(*k.type()->ops.text(k.ptr()), "k");
    EXPECT_EQ(v.type()->ops.get_int(v.ptr()), 3);
    ++entries;
  });
  EXPECT_EQ(entries, 1);
  EXPECT_FALSE(native::FieldOf(record, "NoSuchField", false).has_value());
  EXPECT_TRUE(native::FieldOf(record, "Name", false)->writable);
}

// NativeAs matches the exact type, so an int64 is not readable as an int32. A borrowed value must
// give back the address of the original object, which shows that nothing was copied.
TEST(NativeTest, NamesAndHolders) {
  EXPECT_EQ(native::DisplayName(nullptr), "nil");
  EXPECT_EQ(native::DisplayName(base::reflect::TypeOf<std::optional<int64_t>>()), "*int64");
  EXPECT_EQ(native::DisplayName(base::reflect::TypeOf<Sample>()), "test.Sample");
  EXPECT_EQ(native::DisplayName(base::reflect::TypeOf<data::DataValuePtr>()), "data.DataValue");
  NativeValue n = MakeNative<int64_t>(5);
  EXPECT_EQ(*NativeAs<int64_t>(n), 5);
  EXPECT_EQ(NativeAs<int32_t>(n), nullptr);
  const std::string text = "borrowed";
  EXPECT_EQ(NativeAs<std::string>(BorrowNative(text)), &text);
  EXPECT_FALSE(native::RefOf(NativeValue()));
}

// Parses both ends of the four-digit year range and a time with nine fractional digits. An offset
// of +05:00 is held as 18000 seconds and must reappear when formatted.
TEST(DateTimeTest, HoldsTheWholeRangeWithNanosecondsAndOffset) {
  for (const char* text : {"0001-01-01T00:00:00.000Z", "9999-12-31T23:59:59.999Z",
                           "2020-06-01T10:00:00.123456789+05:00"}) {
    auto [parsed, err] = base::gofmt::ParseRFC3339(text);
    ASSERT_FALSE(err) << text;
    DateTime t = parsed;
    EXPECT_EQ(base::gofmt::ParseRFC3339(text).value, t);
  }
  DateTime t = base::gofmt::ParseRFC3339("2020-06-01T10:00:00.123456789+05:00").value;
  EXPECT_EQ(t.nanos, 123456789);
  EXPECT_EQ(t.offset_seconds, 5 * 3600);
  EXPECT_EQ(base::gofmt::FormatRFC3339Nano(t).value, "2020-06-01T10:00:00.123456789+05:00");
}

TEST(UriTest, ParsesAndRecomposesReferences) {
  for (const char* text : {"http://u:p@h:8/a?b#c", "https://[::1]:443/x", "rel/path?q", "//host",
                           "mailto:a@b", "http://h?", "#frag", "", "file:///etc/x"}) {
    auto [uri, err] = ParseUri(text);
    ASSERT_FALSE(err) << text;
    EXPECT_EQ(uri.String(), text);
  }
  auto [uri, err] = ParseUri("http://u:p@h:8/a?b#c");
  EXPECT_EQ(uri.UserInfo, "u:p");
  EXPECT_EQ(uri.Host, "h");
  EXPECT_EQ(uri.Port, "8");
  EXPECT_EQ(uri.Query, "b");
  EXPECT_TRUE(ParseUri("http://[::1").err);
  EXPECT_TRUE(ParseUri("a b").err);
}

// Redaction has to work on text that does not parse, such as the first case with its unclosed
// bracket. Colons and at signs after the authority are left alone, as is a user name without a
// password.
TEST(UriTest, RedactsThePasswordLexically) {
  EXPECT_EQ(RedactUriPassword("https://u:s3cr-et@[::1"), "https://u:xxxxx@[::1");
  EXPECT_EQ(RedactUriPassword("https://u:pw@h/p?x=a:b@c"), "https://u:xxxxx@h/p?x=a:b@c");
  EXPECT_EQ(RedactUriPassword("https://user@h:8/"), "https://user@h:8/");
  EXPECT_EQ(RedactUriPassword("https://h:8/a@b"), "https://h:8/a@b");
  EXPECT_EQ(RedactUriPassword("no authority"), "no authority");
}

}  // namespace
}  // namespace peldor::dwixruntime::bindings
