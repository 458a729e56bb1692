/*
 * Pins down the exact text of the URLs that GetUrlPath builds and what the accessors give back.
 * The URL cases run as a table over metadata that holds little more than a template, since the
 * values come in as arguments. The name-list test fills each map with different words, so a mix-up
 * shows. The last test reads back the four example operations, so a change to those mappings has
 * to be matched here.
 */
#include "dwixruntime/protocol/operation_rest_metadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dwixruntime/protocol/operation_metadata.h"
#include "dwixruntime/protocol/rest_metadata_examples_test_util.h"

namespace peldor::dwixruntime::protocol {
namespace {

// The constructor goes by position: eight empty maps, two empty texts, the HTTP method, then the
// template as twelfth argument.
OperationRestMetadata WithTemplate(std::string urlTemplate) {
  return OperationRestMetadata({}, {}, {}, {}, {}, {}, {}, {}, "", "", "GET",
                               std::move(urlTemplate), "", 200, "", {}, {}, {});
}

struct UrlCase {
  const char* name;
  const char* urlTemplate;
  // Keyed by the name between the braces of the template, not by the input field path.
  ValuesMap path;
  // Keyed by the query name as it appears in the URL; a name with several values gives one pair
  // for each.
  ValuesMap query;
  // Already in query form: "action=run" keeps its "=", which escaping would turn into "%3D".
  const char* dispatch;
  const char* want;
};

TEST(OperationRestMetadataTest, GetUrlPathFillsTheTemplateAndAppendsTheQuery) {
  // Path values are joined with nothing between them: "a" and "b c" make "ab c", then "ab%20c". A
  // "/" inside a value becomes "%2F", so it cannot start a new segment. Escaping goes byte by
  // byte, so the two UTF-8 bytes C3 A9 give "%C3%A9". In a query a space is "%20", not "+", and a
  // literal "+" is "%2B".
  const UrlCase cases[] = {
      {"values joined then escaped",
       "/stats/acq-specs/{id}",
       {{"id", {"a", "b c"}}},
       {},
       "",
       "/stats/acq-specs/ab%20c"},
      {"segment escaping",
       "/p/{v}",
       {{"v", {"x/y;z$&+:=@,?"}}},
       {},
       "",
       "/p/x%2Fy%3Bz$&+:=@%2C%3F"},
      {"non-ASCII bytes", "/p/{v}", {{"v", {"\xC3\xA9"}}}, {}, "", "/p/%C3%A9"},
      {"variable not given", "/p/{v}/{other}", {{"v", {"1"}}}, {}, "", "/p/1/{other}"},
      {"first occurrence only", "/p/{v}/q/{v}", {{"v", {"1"}}}, {}, "", "/p/1/q/{v}"},
      {"dispatch then query values in order",
       "/p",
       {},
       {{"x", {"1", "2"}}},
       "action=run",
       "/p?action=run&x=1&x=2"},
      {"three values", "/p", {}, {{"x", {"c", "a", "b"}}}, "", "/p?x=c&x=a&x=b"},
      {"dispatch alone", "/p", {}, {}, "d", "/p?d"},
      {"template with a query", "/p?k=1", {}, {}, "d", "/p?k=1&d"},
      {"query escaping",
       "/p",
       {},
       {{"a b+&=%", {"\xC3\xA9+&=% ~._-"}}},
       "",
       "/p?a%20b%2B%26%3D%25=%C3%A9%2B%26%3D%25%20~._-"},
      {"nothing given",
       "/stats/counter-sets/{counterSet}",
       {},
       {},
       "",
       "/stats/counter-sets/{counterSet}"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the case name
  // tells which one failed.
  for (const UrlCase& c : cases) {
    EXPECT_EQ(WithTemplate(c.urlTemplate).GetUrlPath(c.path, c.query, c.dispatch), c.want)
        << c.name;
  }
}

// The name lists promise no order, so a list of two or more names is sorted before it is compared.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(OperationRestMetadataTest, NameListsAreTheKeysOfTheirMaps) {
  // Empty maps have to give empty lists.
  const OperationRestMetadata empty = WithTemplate("/p");
  EXPECT_TRUE(empty.PathVariableFieldNames().empty());
  EXPECT_TRUE(empty.QueryParamFieldNames().empty());
  EXPECT_TRUE(empty.HeaderFieldNames().empty());
  EXPECT_TRUE(empty.DispatchHeaderNames().empty());
  EXPECT_TRUE(empty.BodyFieldsNames().empty());

  // Key and value differ in every entry, for example "a.b" and "var", so a list built from the
  // values, or from a neighbouring map, would not match.
  const OperationRestMetadata full({}, {}, {}, {{"a.b", "var"}}, {{"q.r", "qn"}, {"q.s", "qs"}},
                                   {{"h", "X-H"}}, {{"X-Dispatch", "v"}}, {{"member", "field"}}, "",
                                   "", "POST", "/p", "", 200, "", {}, {}, {});
  EXPECT_EQ(full.PathVariableFieldNames(), std::vector<std::string>{"a.b"});
  EXPECT_EQ(Sorted(full.QueryParamFieldNames()), (std::vector<std::string>{"q.r", "q.s"}));
  EXPECT_EQ(full.HeaderFieldNames(), std::vector<std::string>{"h"});
  EXPECT_EQ(full.DispatchHeaderNames(), std::vector<std::string>{"X-Dispatch"});
  EXPECT_EQ(full.BodyFieldsNames(), std::vector<std::string>{"member"});
}

TEST(OperationRestMetadataTest, TheExampleOperationsReadBackThroughTheAccessors) {
  const OperationMetadata list = examples::ListAcqSpecs();
  EXPECT_EQ(list.MethodDefinition()->Identifier().FullyQualifiedName(),
            "com.tuvora.peldor.acq_specs.list");
  EXPECT_EQ(list.InputType()->Name(), "operation-input");
  // The input structure has the top-level field alone; "filter.page" and its like exist just as
  // paths in the REST maps.
  EXPECT_EQ(list.InputType()->FieldNames(), std::vector<std::string>{"filter"});
  EXPECT_EQ(list.ErrorBindingMap().size(), 4u);
  const OperationRestMetadata& listRest = list.RestMetadata();
  EXPECT_EQ(listRest.HttpMethod(), "GET");
  EXPECT_EQ(listRest.UrlTemplate(), "/stats/acq-specs");
  // The query name need not resemble the field: "filter.endpoints" travels as "epids".
  EXPECT_EQ(listRest.QueryParamsNameMap(), (NameMap{{"filter.endpoints", "epids"},
                                                    {"filter.page", "page"},
                                                    {"filter.status", "status"}}));
  EXPECT_EQ(listRest.SuccessCode(), 200);
  EXPECT_EQ(listRest.ErrorCodeMap(),
            (StatusMap{{"com.tuvora.dwix.std.errors.error", 500},
                       {"com.tuvora.dwix.std.errors.invalid_argument", 400},
                       {"com.tuvora.dwix.std.errors.unauthenticated", 401},
                       {"com.tuvora.dwix.std.errors.unauthorized", 403}}));
  EXPECT_EQ(listRest.ErrorHeadersNameMap().at("com.tuvora.dwix.std.errors.unauthenticated"),
            (NameMap{{"challenge", "WWW-Authenticate"}}));
  EXPECT_TRUE(listRest.DispatchParam().empty());
  EXPECT_TRUE(listRest.BodyParamActualName().empty());
  // The accessors hand out the record's own maps.
  EXPECT_EQ(&list.RestMetadata().QueryParamsNameMap(), &listRest.QueryParamsNameMap());

  const OperationMetadata get = examples::GetCounterSet();
  const OperationRestMetadata& getRest = get.RestMetadata();
  EXPECT_EQ(getRest.UrlTemplate(), "/stats/counter-sets/{counterSet}");
  EXPECT_EQ(getRest.PathParamsNameMap(), (NameMap{{"counter_set", "counterSet"}}));
  // Both keys were filled from one binding, so this compares pointers to the same object, not two
  // equal types.
  EXPECT_EQ(getRest.ParamsTypeMap().at("counterSet"), getRest.ParamsTypeMap().at("counter_set"));
  EXPECT_EQ(getRest.ErrorCodeMap().at("com.tuvora.dwix.std.errors.not_found"), 404);
  EXPECT_TRUE(get.ErrorBindingMap().contains("com.tuvora.dwix.std.errors.not_found"));
  // The value is passed under the variable name "counterSet"; the field name "counter_set" would
  // match nothing in the template.
  EXPECT_EQ(getRest.GetUrlPath({{"counterSet", {"cs 1"}}}, {}, ""), "/stats/counter-sets/cs%201");

  const OperationMetadata create = examples::CreateAcqSpec();
  EXPECT_EQ(create.RestMetadata().HttpMethod(), "POST");
  EXPECT_EQ(create.RestMetadata().BodyParamActualName(), "acq_spec");
  EXPECT_EQ(create.RestMetadata().SuccessCode(), 201);
  EXPECT_EQ(create.RestMetadata().FieldNameMap(), (NameMap{{"acq_spec", "AcqSpec"}}));

  const OperationMetadata del = examples::DeleteAcqSpec();
  EXPECT_EQ(del.RestMetadata().HttpMethod(), "DELETE");
  EXPECT_EQ(del.RestMetadata().UrlTemplate(), "/stats/acq-specs/{id}");
  EXPECT_EQ(del.RestMetadata().SuccessCode(), 204);
  EXPECT_EQ(del.RestMetadata().PathParamsNameMap(), (NameMap{{"id", "id"}}));
  // The method definition gets its errors by conversion from the error bindings, so this also
  // checks that the id survives that step.
  EXPECT_TRUE(
      del.MethodDefinition()->HasErrorDefinition("com.tuvora.dwix.std.errors.unauthorized"));
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol
