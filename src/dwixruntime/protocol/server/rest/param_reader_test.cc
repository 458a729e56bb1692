/*
 * Checks how the texts in a request's path, query and headers become typed data values, and which
 * error comes out when they do not. Two tests parse straight into an input structure. The others
 * call the map functions, which give a ParamResult of values keyed by field path plus errors, so a
 * conversion can be checked without a structure. Mapping builds small metadata by hand where the
 * shared examples lack a case, and Describe turns a value into text so that a table can compare
 * it.
 */
#include "dwixruntime/protocol/server/rest/param_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/protocol/rest_metadata_examples_test_util.h"
#include "dwixruntime/protocol/server/rest/first_error_test_util.h"

namespace peldor::dwixruntime::protocol::server::rest {
namespace {

using bindings::BindingTypePtr;
using examples::Opt;
using examples::Text;

// Each call gives a fresh structure, so what one parse wrote cannot hide that a later, failing
// parse wrote nothing.
std::shared_ptr<data::StructValue> Input() { return data::NewStructValue("operation-input"); }

// Takes the raw query, still percent-encoded and without the leading question mark.
base::http::Request Query(std::string query) {
  base::http::Request r;
  r.method = "GET";
  r.query = std::move(query);
  return r;
}

// A mapping whose every field is read from the query (or a header, or the path) under the name
// of its field.
OperationRestMetadata Mapping(BindingMap params, NameMap path, NameMap query, NameMap headers,
                              std::string dispatch = "") {
  // The one binding map serves as both the first and the third argument, so every field has the
  // same type in both. The path "/t" matters to the round-trip test, which strips it again.
  return OperationRestMetadata(params, {}, params, std::move(path), std::move(query),
                               std::move(headers), {}, {}, std::move(dispatch), "", "GET", "/t", "",
                               200, "", {}, {}, {});
}

BindingTypePtr Int() { return std::make_shared<bindings::IntegerType>(); }
BindingTypePtr Bool() { return std::make_shared<bindings::BooleanType>(); }
BindingTypePtr Dbl() { return std::make_shared<bindings::DoubleType>(); }
BindingTypePtr Blob() { return std::make_shared<bindings::BlobType>(); }
BindingTypePtr TextList() {
  return std::make_shared<bindings::ListType>(Text(),
                                              base::reflect::TypeOf<std::vector<std::string>>());
}
BindingTypePtr Enum() {
  return std::make_shared<bindings::EnumType>("e",
                                              base::reflect::TypeOf<examples::AcqSpecStatus>());
}

// Built once on first use and shared as a const reference, so tests may only read it. Some fields
// are mapped in two places, such as "b" in path and query or "i" in query and header, which lets
// one binding be tried through different readers.
const OperationRestMetadata& Scalars() {
  static const OperationRestMetadata m =
      Mapping({{"b", Bool()},
               {"i", Int()},
               {"d", Dbl()},
               {"l", TextList()},
               {"s", Text()},
               {"blob", Blob()},
               {"oblob", Opt(Blob())},
               {"st", examples::AcqSpecBindingType()}},
              {{"b", "b"}},
              {{"b", "b"},
               {"i", "i"},
               {"d", "d"},
               {"l", "l"},
               {"s", "s"},
               {"blob", "blob"},
               {"oblob", "oblob"},
               {"st", "st"}},
              {{"i", "x-int"}, {"l", "x-list"}, {"blob", "x-blob"}});
  return m;
}

// The one field a query gives, or the errors.
ParamResult ReadQuery(const OperationRestMetadata& m, std::string query) {
  // Values come back under the field path, not the query name: "page" of the filter is found at
  // "filter.page".
  return QueryDataValueMap(Query(std::move(query)), m);
}

TEST(PathParamsTest, VariablesFillTheirFieldsDecoded) {
  const OperationMetadata get = examples::GetCounterSet();
  auto input = Input();
  // A plus sign stays a plus sign while %20 becomes a space, so "a+b%20c" reads as "a+b c". The
  // variable is called counterSet but fills the field counter_set.
  ASSERT_TRUE(ParsePathParams({}, {{"counterSet", "a+b%20c"}}, *input, get.RestMetadata()).empty());
  EXPECT_EQ(input->String("counter_set").value, "a+b c");

  auto bad = Input();
  // "zz" is not a pair of hex digits, so decoding fails, and the field must then stay unset rather
  // than hold the raw text.
  Errors errs = ParsePathParams({}, {{"counterSet", "%zz"}}, *bad, get.RestMetadata());
  EXPECT_TRUE(FirstText(errs).starts_with("Parsing failed because of '")) << FirstText(errs);
  EXPECT_FALSE(bad->HasField("counter_set"));
}

TEST(QueryParamsTest, FilterFieldsBuildOneOptionalStructure) {
  const OperationMetadata list = examples::ListAcqSpecs();
  auto input = Input();
  // The doubled ampersand leaves an empty piece between two parameters, which must be skipped and
  // not reported as an unknown name.
  ASSERT_TRUE(
      ParseQueryParams(Query("page=2&&status=ACTIVE"), *input, list.RestMetadata()).empty());
  // Both parameters map to members of "filter", so the input gains one field holding both, not one
  // field each.
  ASSERT_EQ(input->Fields().size(), 1u);
  auto filter = input->Optional("filter").value;
  ASSERT_NE(filter, nullptr);
  auto structure = data::ValueAs<data::StructValue>(filter->Value());
  ASSERT_NE(structure, nullptr);
  EXPECT_EQ(structure->Name(), "com.tuvora.peldor.acq_specs.filter_spec");
  // The members are optional too, so each needs its own unwrapping after the filter itself has
  // been unwrapped.
  auto page = structure->Optional("page").value;
  EXPECT_EQ(data::ValueAs<data::StringValue>(page->Value())->Value(), "2");
  auto status = structure->Optional("status").value;
  EXPECT_EQ(data::ValueAs<data::StringValue>(status->Value())->Value(), "ACTIVE");
}

TEST(QueryParamsTest, RepeatsAbsentAndEmptyValuesAndUnknownNames) {
  const OperationMetadata operation = examples::ListAcqSpecs();
  const OperationRestMetadata& list = operation.RestMetadata();
  // A repeated name is gathered into a list, which a field that is no list refuses; the message
  // therefore speaks of 'LIST' and not of a duplicate.
  EXPECT_EQ(FirstText(ReadQuery(list, "page=2&page=3").errors),
            "Parsing failed because of 'Expected type different from 'LIST''");

  // For a list field the same repetition is valid, and the elements keep the order of the query:
  // e2, then e1.
  ParamResult epids = ReadQuery(list, "epids=e2&epids=e1");
  ASSERT_TRUE(epids.errors.empty());
  auto endpoints = data::ValueAs<data::ListValue>(
      data::ValueAs<data::OptionalValue>(epids.values.at("filter.endpoints"))->Value());
  ASSERT_EQ(endpoints->List().size(), 2u);
  EXPECT_EQ(data::ValueAs<data::StringValue>(endpoints->List()[0])->Value(), "e2");
  EXPECT_EQ(data::ValueAs<data::StringValue>(endpoints->List()[1])->Value(), "e1");

  // A name without "=" carries no value. An optional field becomes unset, while the required text
  // field "s" below reports an error.
  ParamResult absent = ReadQuery(list, "page");
  ASSERT_TRUE(absent.errors.empty());
  EXPECT_FALSE(data::ValueAs<data::OptionalValue>(absent.values.at("filter.page"))->IsSet());
  EXPECT_EQ(FirstText(ReadQuery(Scalars(), "s").errors),
            "Parsing failed because of 'Expected type different from 'nil''");

  // With "=" the value is present but empty, so the optional is set to an empty string, unlike the
  // bare name above.
  ParamResult empty = ReadQuery(list, "page=");
  auto emptyPage = data::ValueAs<data::OptionalValue>(empty.values.at("filter.page"));
  EXPECT_EQ(data::ValueAs<data::StringValue>(emptyPage->Value())->Value(), "");

  // The unknown names are gathered into one error, and the known "page" is left out of it. Their
  // order is not fixed, so both are accepted.
  const std::string unknown = FirstText(ReadQuery(list, "foo=1&page=2&bar").errors);
  EXPECT_TRUE(unknown == "Unsupported property with name: bar,foo." ||
              unknown == "Unsupported property with name: foo,bar.")
      << unknown;

  // A literal plus and an encoded one both read as a plus: "a+b%2Bc" gives "a+b+c", with no space.
  ParamResult plus = ReadQuery(Scalars(), "s=a+b%2Bc");
  EXPECT_EQ(data::ValueAs<data::StringValue>(plus.values.at("s"))->Value(), "a+b+c");
}

// The table runs each query against Scalars(). On success "want" must equal the described value;
// on failure it need only be the start of the error text.
struct ConversionCase {
  const char* query;
  const char* field;
  std::string want;  // the value's plain text, or the first error's text
};

// Tries the value kinds in turn and recurses into optionals and lists. Brackets around each
// element keep a single "1,2" apart from two elements: "list [string 1,2]" against "list [string
// 1] [string 2]".
std::string Describe(const data::DataValuePtr& v) {
  if (auto b = data::ValueAs<data::BooleanValue>(v)) return b->Value() ? "true" : "false";
  if (auto i = data::ValueAs<data::IntegerValue>(v)) return "int " + std::to_string(i->Value());
  if (auto d = data::ValueAs<data::DoubleValue>(v)) return "double " + std::to_string(d->Value());
  if (auto s = data::ValueAs<data::StringValue>(v)) return "string " + s->Value();
  if (auto b = data::ValueAs<data::BlobValue>(v)) {
    return "blob " + std::string(b->Value().begin(), b->Value().end());
  }
  if (auto o = data::ValueAs<data::OptionalValue>(v)) {
    return o->IsSet() ? "optional " + Describe(o->Value()) : "unset";
  }
  if (auto l = data::ValueAs<data::ListValue>(v)) {
    std::string out = "list";
    for (const auto& e : l->List()) out += " [" + Describe(e) + "]";
    return out;
  }
  return "?";
}

TEST(ConversionTest, TextsBecomeValuesByTheirBinding) {
  // Ends at the opening quote, so the parser's own reason is not pinned.
  const std::string invalidInt =
      "Invalid value for request parameter 'i'. Expected a value of type 'Int', but parsing "
      "failed because of '";
  // An integer may have spaces around it, and "null" gives 0, but a fraction, exponent, plus sign
  // or leading zero is refused. Blobs accept the URL alphabet: "-_8=" holds the six-bit groups 62,
  // 63 and 60, which make the bytes fb ff. In "a?b" the bad character sits at offset 1, as the
  // error says.
  const ConversionCase cases[] = {
      {"b=TRUE", "b", "true"},
      {"b=false", "b", "false"},
      {"i=%207%20", "i", "int 7"},
      {"i=null", "i", "int 0"},
      {"i=1.5", "i", invalidInt},
      {"i=1e3", "i", invalidInt},
      {"i=%2B7", "i", invalidInt},
      {"i=07", "i", invalidInt},
      {"d=1e3", "d", "double 1000.000000"},
      {"blob=aGk%3D", "blob", "blob hi"},
      {"blob=-_8%3D", "blob", "blob \xfb\xff"},
      {"oblob=-_8%3D", "oblob", "optional blob \xfb\xff"},
      {"oblob=a%3Fb", "oblob", "Parsing failed because of 'illegal base64 data at input byte 1'"},
      {"st=x", "st", "Request parameter data type '"},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.query);
    ParamResult r = ReadQuery(Scalars(), c.query);
    // A failed case is settled by its error text and skips the value lookup, which would throw if
    // the field is missing.
    if (!r.errors.empty()) {
      EXPECT_TRUE(FirstText(r.errors).starts_with(c.want)) << FirstText(r.errors);
      continue;
    }
    EXPECT_EQ(Describe(r.values.at(c.field)), c.want);
  }

  // The path is stricter than the query: "TRUE" was accepted for this same field in the table
  // above but is refused here.
  ParamResult path = PathDataValueMap({{"b", "TRUE"}}, Scalars());
  EXPECT_EQ(FirstId(path.errors), "dwix.protocol.server.rest.param.invalid_type");
  EXPECT_TRUE(FirstText(path.errors).find("'Bool'") != std::string::npos);
}

TEST(ConversionTest, HeadersMergeAndMatchWithoutCase) {
  // Names differing only in case are one header, so the two values are merged, and the merged text
  // is no integer.
  base::http::Request twice;
  twice.header.Add("X-Int", "1");
  twice.header.Add("x-int", "2");
  EXPECT_EQ(FirstId(HeaderDataValueMap(twice, Scalars()).errors),
            "dwix.protocol.server.rest.param.invalid_type");

  const OperationRestMetadata headers =
      Mapping({{"l", TextList()}, {"e", Opt(Enum())}, {"blob", Blob()}, {"oblob", Opt(Blob())}}, {},
              {}, {{"l", "X-List"}, {"e", "x-opt-enum"}, {"blob", "X-Blob"}, {"oblob", "X-OBlob"}});
  // X-Blob is not sent although its field is not optional; reading the headers still gives no
  // error for it.
  base::http::Request r;
  r.header.Add("x-list", "1");
  r.header.Add("X-LIST", "2");
  // An empty header leaves the optional enum unset, where an empty query value set the optional
  // text.
  r.header.Add("X-Opt-Enum", "");
  r.header.Add("X-OBlob", "-_8=");
  ParamResult got = HeaderDataValueMap(r, headers);
  ASSERT_TRUE(got.errors.empty()) << FirstText(got.errors);
  // The repeated header is joined with a comma and not split again, so the list has one element,
  // "1,2".
  EXPECT_EQ(Describe(got.values.at("l")), "list [string 1,2]");
  EXPECT_EQ(Describe(got.values.at("e")), "unset");
  EXPECT_EQ(Describe(got.values.at("oblob")), "optional blob \xfb\xff");

  // A malformed blob header is refused, not taken as the bytes before the fault.
  base::http::Request bad;
  bad.header.Add("X-Blob", "aGk?");
  EXPECT_EQ(FirstId(HeaderDataValueMap(bad, headers).errors),
            "dwix.protocol.server.rest.param.invalid_value");
}

TEST(ConversionTest, MappingFaultsFailEveryRequest) {
  // The query name points at "filter.x", for which the filter's binding has no member, so a type
  // cannot be found.
  const OperationRestMetadata noBinding =
      Mapping({{"filter", Opt(examples::AcqSpecFilterBindingType())}}, {}, {{"filter.x", "x"}}, {});
  EXPECT_EQ(FirstText(ReadQuery(noBinding, "x=1").errors),
            "'filter.x' is not found in parameter name to type map");

  // The dispatch text itself is malformed, so the error appears with parameters and with an empty
  // query alike.
  const OperationRestMetadata badDispatch =
      Mapping({{"s", Text()}}, {}, {{"s", "s"}}, {}, "a=1&&b");
  EXPECT_EQ(FirstId(ReadQuery(badDispatch, "s=1").errors),
            "dwix.protocol.server.rest.param.invalid_value");
  EXPECT_EQ(FirstId(ReadQuery(badDispatch, "").errors),
            "dwix.protocol.server.rest.param.invalid_value");

  // A dispatch parameter is neither unknown nor a value: "action" passes even with a text other
  // than "run", and only "s" is returned.
  const OperationRestMetadata dispatch =
      Mapping({{"s", Text()}}, {}, {{"s", "s"}}, {}, "action=run");
  ParamResult withDispatch = ReadQuery(dispatch, "action=other&s=1");
  ASSERT_TRUE(withDispatch.errors.empty());
  EXPECT_EQ(withDispatch.values.size(), 1u);
}

TEST(QueryParamsTest, WhatGetUrlPathWritesReadsBackUnchanged) {
  // These names and values hold characters that have a meaning in a query, plus non-ASCII bytes.
  // As the reader keeps a plus as a plus, the writer has to encode a space in another way for the
  // texts to survive.
  const std::vector<std::string> names = {"a+b", "c&d=e", "100%", "x y", "\xC3\xA9t\xC3\xA9"};
  BindingMap params;
  NameMap query;
  ValuesMap values;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string field = "f" + std::to_string(i);
    params[field] = TextList();
    query[field] = names[i];
    // Values given to GetUrlPath are keyed by query name, while ReadQuery returns them by field,
    // f0 to f4.
    values[names[i]] = {"v+" + names[i], "=&%+ \xC3\xBC"};
  }
  const OperationRestMetadata m = Mapping(params, {}, query, {});
  const std::string url = m.GetUrlPath({}, values, "");
  ASSERT_TRUE(url.starts_with("/t?")) << url;
  // Drops the three characters "/t?" and leaves the raw query.
  ParamResult got = ReadQuery(m, url.substr(3));
  ASSERT_TRUE(got.errors.empty()) << FirstText(got.errors);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(Describe(got.values.at("f" + std::to_string(i))),
              "list [string v+" + names[i] + "] [string =&%+ \xC3\xBC]");
  }
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol::server::rest
