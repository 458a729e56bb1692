// The identifiers that the catalogue, schema and retention services answer name the one resource
// type each stands for, in the output bindings their operations declare.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixgen/peldor/catalogues.h"
#include "dwixgen/peldor/resource_schemas.h"
#include "dwixgen/peldor/retention_plans.h"
#include "dwixruntime/protocol/operation_metadata.h"

namespace peldor::dwixgen::peldor {
namespace {

namespace bindings = dwixruntime::bindings;

// The binding that `path` reaches from `type`: each name is a field of the record there, with
// lists, optionals and references looked through on the way.
bindings::BindingTypePtr FieldAt(bindings::BindingTypePtr type,
                                 const std::vector<std::string>& path) {
  for (const std::string& name : path) {
    for (;;) {
      if (auto list = bindings::BindingAs<bindings::ListType>(type)) {
        type = list->ElementType();
      } else if (auto optional = bindings::BindingAs<bindings::OptionalType>(type)) {
        type = optional->ElementType();
      } else if (auto reference = bindings::BindingAs<bindings::ReferenceType>(type)) {
        type = reference->Resolve();
      } else {
        break;
      }
    }
    auto record = bindings::BindingAs<bindings::StructType>(type);
    if (record == nullptr) return nullptr;
    type = record->Field(name);
  }
  return type;
}

TEST(IdentifierTypesTest, EachAnsweredIdentifierNamesItsResourceType) {
  struct Case {
    std::shared_ptr<dwixruntime::core::ApiInterface> skeleton;
    std::string operation;
    std::vector<std::string> path;
    std::string resourceType;
  };
  // Only the declarations are read, so no provider is given.
  const Case cases[] = {
      {NewMetricsApiInterface(nullptr), "list", {"metric"}, "com.tuvora.peldor.model.Metric"},
      {NewProvidersApiInterface(nullptr), "list", {"id"}, "com.tuvora.peldor.model.Provider"},
      {NewPushDataFormatsApiInterface(nullptr),
       "list",
       {"data_format"},
       "com.tuvora.peldor.model.PushDataFormat"},
      {NewResourceAddressSchemasApiInterface(nullptr),
       "get",
       {"id"},
       "com.tuvora.peldor.model.RsrcAddrSchema"},
      {NewResourceAddressSchemasApiInterface(nullptr),
       "get",
       {"schema", "type"},
       "com.tuvora.peldor.model.RsrcType"},
      {NewResourceTypesApiInterface(nullptr), "list", {"type"}, "com.tuvora.peldor.model.RsrcType"},
      {NewRetentionPlansApiInterface(nullptr),
       "get_default",
       {"id"},
       "com.tuvora.peldor.model.RetentionPlan"},
  };
  for (const Case& c : cases) {
    const std::string where = c.skeleton->Identifier().Name() + " " + c.operation;
    const auto* metadata = MethodMetadata(*c.skeleton, c.operation);
    ASSERT_NE(metadata, nullptr) << where;
    auto id = bindings::BindingAs<bindings::IdType>(FieldAt(metadata->OutputType(), c.path));
    ASSERT_NE(id, nullptr) << where;
    EXPECT_EQ(id->ResourceTypes, std::vector<std::string>{c.resourceType}) << where;
    EXPECT_TRUE(id->ResourceTypeHolder.empty()) << where;
  }
}

}  // namespace
}  // namespace peldor::dwixgen::peldor
