/*
 * Tests the walk from property paths to privilege entries, and the filing of privileges for
 * records a component does not have yet. The walk tests share one fixture, which builds a small
 * operation by hand and runs the parser on a copy of it with the paths under test. Log captures
 * check the problems that the walk reports without failing. The last test feeds JSON to the
 * privilege parser and reads the result back from the component.
 */
#include "dwixruntime/metadata/operation_metadata_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/metadata/privilege_parser.h"

namespace peldor::dwixruntime::metadata {
namespace {

using log::LogCapture;

// The defaults make a field without a resource type and without named structures.
std::shared_ptr<info::FieldInfo> Field(std::string name, info::TypeInfoPtr type,
                                       std::string resourceType = "",
                                       std::vector<std::string> hasFieldsOf = {}) {
  auto f = std::make_shared<info::FieldInfo>();
  f->SetFieldName(std::move(name));
  f->SetTypeInfo(std::move(type));
  f->SetIdentifierType(std::move(resourceType));
  f->SetHasFieldsOfTypeNames(std::move(hasFieldsOf));
  return f;
}

info::TypeInfoPtr Primitive(info::PrimitiveType t) {
  auto p = std::make_shared<info::PrimitiveTypeInfo>();
  p->SetPrimitiveType(t);
  return p;
}

// Takes the setter as a member pointer, so one helper makes lists, sets and optionals. Maps are
// built by hand, as they need a value type instead of an element type.
info::TypeInfoPtr Generic(void (info::GenericTypeInfo::*flag)(bool), info::TypeInfoPtr element) {
  auto g = std::make_shared<info::GenericTypeInfo>();
  (g.get()->*flag)(true);
  g->SetElementType(std::move(element));
  return g;
}

// Structure S (field "ids", resource HOST) and an operation whose parameters reach S in every
// way a type can lead to a structure.
class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_ = std::make_shared<info::StructureInfo>();
    s_->SetIdentifier("S");
    s_->SetFieldInfo("ids", Field("ids", Primitive(info::ID), "HOST"));
    structures_.emplace("S", s_);
    // Built from a raw pointer, so the fixture keeps S alive in s_ for as long as the types are
    // used.
    auto ref = std::make_shared<info::UserDefinedTypeInfo>("S", s_.get());
    auto map = std::make_shared<info::GenericTypeInfo>();
    map->SetIsMap(true);
    map->SetMapKeyType(Primitive(info::STRING));
    map->SetMapValueType(ref);
    // Leaves the value type unset, which the walk meets as a null type.
    auto mapWithoutValue = std::make_shared<info::GenericTypeInfo>();
    mapWithoutValue->SetIsMap(true);

    op_ = std::make_shared<info::OperationInfo>();
    op_->SetIdentifier("op");
    op_->SetFieldInfo("list", Field("list", Generic(&info::GenericTypeInfo::SetIsList, ref)));
    op_->SetFieldInfo("set", Field("set", Generic(&info::GenericTypeInfo::SetIsSet, ref)));
    op_->SetFieldInfo("opt", Field("opt", Generic(&info::GenericTypeInfo::SetIsOptional, ref)));
    op_->SetFieldInfo("map", Field("map", map));
    op_->SetFieldInfo("holder", Field("holder", Primitive(info::STRUCTURE), "", {"S"}));
    op_->SetFieldInfo("empty", Field("empty", Primitive(info::DYNAMIC_STRUCTURE)));
    // The same name twice still counts as two: the walk looks at the number of names, not at
    // whether they differ.
    op_->SetFieldInfo("two", Field("two", Primitive(info::STRUCTURE), "", {"S", "S"}));
    op_->SetFieldInfo("untyped", Field("untyped", mapWithoutValue));
    // Shares its name with the field in S but has another resource, so VM or HOST in an entry
    // shows at which level the lookup took place.
    op_->SetFieldInfo("ids", Field("ids", Primitive(info::ID), "VM"));
  }

  // Gives each path the single privilege "P" and returns the entries of one run.
  ParamPrivilegeMap Walk(std::vector<std::string> paths) {
    // The paths go on a copy, so those of one call do not turn up in the next.
    auto op = std::make_shared<info::OperationInfo>(*op_);
    for (std::string& p : paths) {
      op->AddPrivilegeInfo(
          std::make_shared<info::PrivilegeInfo>(std::move(p), std::vector<std::string>{"P"}));
    }
    // The parser is a temporary; returning by value copies its map before it is destroyed.
    return OperationMetadataParser("operation-input", op, structures_).GeneratePrivilegeInfo();
  }

  std::shared_ptr<info::StructureInfo> s_;
  info::InfoMap<info::StructureInfo> structures_;
  std::shared_ptr<info::OperationInfo> op_;
};

// The first four paths reach S through an element or value type, "holder.ids" through the
// structure name set on the field.
TEST_F(WalkTest, EveryContainerOfAStructureLeadsIntoIt) {
  for (const char* path : {"list.ids", "set.ids", "opt.ids", "map.ids", "holder.ids"}) {
    ParamPrivilegeMap got = Walk({path});
    ASSERT_EQ(got.size(), 1u) << path;
    ASSERT_EQ(got.at("S").size(), 1u) << path;
    EXPECT_EQ(got.at("S")[0].paramName, "ids") << path;
    EXPECT_EQ(got.at("S")[0].resourceType, "HOST") << path;
    EXPECT_EQ(got.at("S")[0].privileges, std::vector<std::string>{"P"}) << path;
  }
}

TEST_F(WalkTest, FieldsThatLeadNowhereAreLoggedAndTheWalkStays) {
  struct Case {
    const char* path;
    const char* logged;
  } cases[] = {
      {"empty.ids", "No values for hasFieldsOfTypeNames detected"},
      {"two.ids", "Mulitple values for hasFieldsOfTypeNames detected"},
      {"untyped.ids", "processFieldType unknown fieldType info.TypeInfo provided : <nil>"},
  };
  for (const Case& c : cases) {
    // A fresh capture per case, so the count of 1 covers this path alone.
    LogCapture captured;
    ParamPrivilegeMap got = Walk({c.path});
    EXPECT_EQ(captured.Count(LogCapture::kError, c.logged), 1) << c.path;
    // The next element is looked up among the operation's own parameters.
    ASSERT_EQ(got.size(), 1u) << c.path;
    EXPECT_EQ(got.at("operation-input")[0].resourceType, "VM") << c.path;
  }
}

// A suffix on an inner element is logged and then ignored, so the entry is still filed under "S";
// a suffix on the last element becomes part of the key and supplies the parameter name.
TEST_F(WalkTest, KeySuffixesInnerAndLast) {
  LogCapture captured;
  ParamPrivilegeMap inner = Walk({"list#key.ids"});
  EXPECT_EQ(captured.Count(LogCapture::kError,
                           "'#key' is only supported at the end, detected: list#key.ids"),
            1);
  EXPECT_EQ(inner.at("S")[0].paramName, "ids");

  ParamPrivilegeMap last = Walk({"list.ids#key"});
  ASSERT_EQ(last.at("S-ids#key").size(), 1u);
  EXPECT_EQ(last.at("S-ids#key")[0].paramName, "key");
  // The resource still comes from the field "ids", since the lookup drops the suffix.
  EXPECT_EQ(last.at("S-ids#key")[0].resourceType, "HOST");
  EXPECT_TRUE(captured.Contains("typeName: S-ids#key"));
}

// "list.ids" and "set.ids" both end in S and make two entries under one key, and "ids" makes one
// under the operation's input name. "nosuch.ids" stops at its first element; "list.nosuch" and
// "list.", whose last element is empty, fail at the last lookup and leave no key behind.
TEST_F(WalkTest, EntriesCollectPerKeyAndUnknownFieldsYieldNothing) {
  ParamPrivilegeMap got =
      Walk({"list.ids", "set.ids", "ids", "nosuch.ids", "list.nosuch", "list."});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got.at("S").size(), 2u);
  EXPECT_EQ(got.at("operation-input").size(), 1u);
  EXPECT_EQ(got.at("operation-input")[0].paramName, "ids");
}

// The component starts empty, so each record read back below was made by the parser.
TEST(PrivilegeSectionTest, OperationsAndPackagesTheMetamodelLacksAreMadeBare) {
  auto component = std::make_shared<info::ComponentInfo>();
  PrivilegeParser parser(component);
  ASSERT_FALSE(parser.Parse(
      R"({"privilege":{"component":{"default":{"d.e":["D"]},"a.b.svc":{"ghost":["G"],"ghost.x.y":["X"]}}}})"));
  EXPECT_EQ(component->PackageInfo("d.e")->Privileges(), std::vector<std::string>{"D"});
  EXPECT_EQ(component->PackageInfo("d.e")->Identifier(), "");
  // The package name is the service identifier up to its last dot: "a.b.svc" gives "a.b".
  auto ghost = component->PackageInfo("a.b")->ServiceInfo("a.b.svc")->OperationInfo("ghost");
  ASSERT_NE(ghost, nullptr);
  EXPECT_TRUE(ghost->FieldInfoMap().empty());
  EXPECT_EQ(ghost->Privileges(), std::vector<std::string>{"G"});
  ASSERT_EQ(ghost->PrivilegeInfo().size(), 1u);
  // The key "ghost.x.y" is split at its first dot only, so the path keeps its own dots.
  EXPECT_EQ(ghost->PrivilegeInfo()[0]->PropertyPath(), "x.y");
}

}  // namespace
}  // namespace peldor::dwixruntime::metadata
