/*
 * Exercises NewApiMetadata and the parsers behind it, with small JSON texts built in place and
 * with files from the testdata directory. The first tests feed malformed input and check the kind
 * and text of the error. The LoadedMetadataTest fixture loads one good file in both roles, and its
 * tests walk the resulting tree of types, annotations and privileges. The last test loads several
 * files and checks how they merge.
 */
#include "dwixruntime/metadata/api_metadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dwixruntime/l10n/error.h"
#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/metadata/metamodel_parser.h"
#include "dwixruntime/metadata/operation_metadata_parser.h"
#include "dwixruntime/metadata/privilege_parser.h"
#include "testing/source_root.h"
#include "testing/temp_dir.h"

namespace peldor::dwixruntime::metadata {
namespace {

using log::LogCapture;

// The path starts at the source root, so the tests do not depend on the directory they are run
// from.
std::string TestData(const std::string& name) {
  return peldor::testing::SourceRoot() + "/src/dwixruntime/metadata/testdata/" + name;
}

// A file of this text in the test program's own temporary directory, removed when it ends.
std::string WriteFile(const std::string& name, const std::string& text) {
  static const peldor::testing::TempDir dir;
  return dir.Write("metadata_" + name + ".json", text);
}

// Parser failures that come out of NewApiMetadata begin with this text; each case below lists just
// what follows it.
constexpr std::string_view kFailurePrefix =
    "metamodel or privilege Parser failed to ingest the given json files : ";

// One metamodel file around a component's "packages" member.
std::string WithPackages(const std::string& packages) {
  // The argument is pasted in as raw JSON, so a case can pass a value of the wrong kind, such as
  // "{}" where an array belongs.
  return R"({"metamodel":{"component":{"name":"c","packages":)" + packages + "}}}";
}
// Puts the service into a single package "p".
std::string WithService(const std::string& service) {
  return WithPackages(R"([{"name":"p","services":[)" + service + "]}]");
}
// Everything around the field is well formed, with a structure "S" and an empty operations list,
// so a failure comes from the field itself.
std::string WithField(const std::string& field) {
  return WithService(R"({"name":"p.s","structures":[{"name":"S","fields":[)" + field +
                     R"(]}],"operations":[]})");
}

// The name does more than label the case. It also names the temporary file, a name that starts
// with "privilege" loads the file as a privilege file, and "field without metadata" switches on
// one more check. Renaming a case can therefore change what it tests.
struct FailureCase {
  const char* name;
  std::string file;
  const char* msg;
};

// The cases go from the root of the document inwards: root, component, packages, service,
// structure, operation, field, type. Each breaks one member and keeps what encloses it valid, so
// the parser gets as far as that member. When both name and packages are missing, the message is
// the one about the name.
TEST(ApiMetadataTest, EachMalformedMemberFailsTheLoadWithItsMessage) {
  const FailureCase cases[] = {
      {"root array", "[]", "Json Metadata failed map[sting]interface assertion"},
      {"not json", "{", "Json Metadata failed map[sting]interface assertion"},
      {"metamodel number", R"({"metamodel":1})",
       "Metamodel data failed map[sting]interface assertion"},
      {"no component name", R"({"metamodel":{"component":{"packages":[]}}})",
       "Component data lookup failed to get value of `name`"},
      {"no name nor packages", R"({"metamodel":{"component":{}}})",
       "Component data lookup failed to get value of `name`"},
      {"name number", R"({"metamodel":{"component":{"name":3,"packages":[]}}})",
       "value of Component data lookup of `name` failed to assert to type string"},
      {"no packages", R"({"metamodel":{"component":{"name":"c"}}})",
       "Component data lookup failed to get value of `packages`"},
      {"packages object", WithPackages("{}"),
       "Packages array failed to assert to type []interface"},
      {"service without operations", WithService(R"({"name":"p.s","structures":[]})"),
       "Service attribute lookup for attribute `operations` failed"},
      {"structure without fields",
       WithService(R"({"name":"p.s","structures":[{"name":"S"}],"operations":[]})"),
       "Structures attribute lookup for attribute `fields` failed"},
      {"params object",
       WithService(R"({"name":"p.s","structures":[],"operations":[{"name":"o","params":{}}]})"),
       "Operations attribute `params` assertion to []interface failed"},
      {"type text", WithField(R"({"name":"f","metadata":{},"type":"x"})"),
       "fields attribute `type` assertion to map[string]interface failed"},
      {"weird category", WithField(R"({"name":"f","metadata":{},"type":{"category":"weird"}})"),
       "Parse TypeInfo detected unknown category"},
      {"optional without element",
       WithField(
           R"({"name":"f","metadata":{},"type":{"category":"generic","generic_type":"Optional"}})"),
       "Generic.Optional TypeInfo attribute element_type lookup failed"},
      {"field without metadata",
       WithField(R"({"name":"f","type":{"category":"primitive","primitive_type":"string"}})"),
       "fields attribute metadata doesnot exists or its assertion to map[string]interface failed"},
      {"no primitive type",
       WithField(R"({"name":"f","metadata":{},"type":{"category":"primitive"}})"),
       "TypeInfo.Primitive attribute primitive_typelookup failed"},
      {"privilege file without privilege", R"({"metamodel":{"component":{"name":"c"}}})",
       "Json Data attribute privilege doesnot exists or assertion to map[string]interface{} "
       "failed"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteFile(c.name, c.file);
    // The privilege case has a valid component name, so it gets past the name lookup in the loader
    // and fails in the privilege parser for want of its "privilege" member.
    const bool privilegeOnly = std::string_view(c.name).starts_with("privilege");
    // The other list stays empty, so just one of the two passes runs.
    auto [metadata, err] = privilegeOnly ? NewApiMetadata({}, {path}) : NewApiMetadata({path}, {});
    EXPECT_EQ(metadata, nullptr);
    // The whole text is compared, so a change to the wording or spelling of a message breaks its
    // case.
    EXPECT_EQ(err.Text(), std::string(kFailurePrefix) + c.msg);
    // AsRuntimeError gives null for an error of another kind, which the next test relies on to
    // tell the two apart.
    const auto* runtime = l10n::AsRuntimeError(err);
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(runtime->ID(), "dwix.metadata.parser.failure");
    // This failure also carries the name of the offending field as an argument.
    if (std::string_view(c.name) == "field without metadata") {
      EXPECT_EQ(runtime->Args().at("field name"), "f");
    }
  }
}

TEST(ApiMetadataTest, LoadsThatFailWithTheirOwnErrorOrSucceedEmpty) {
  // With no files neither pass runs: the load succeeds and gives an empty tree, not an error.
  auto [empty, emptyErr] = NewApiMetadata({}, {});
  ASSERT_FALSE(emptyErr);
  EXPECT_TRUE(empty->ComponentInfo().empty());

  // Installed before the load that fails, so that the record it writes is counted.
  LogCapture captured;
  const std::string missing = ::testing::TempDir() + "/no_such_metadata.json";
  auto [none, readErr] = NewApiMetadata({missing}, {});
  EXPECT_EQ(none, nullptr);
  // The reader's error comes back unchanged, without the parser prefix.
  EXPECT_EQ(readErr.Text(), "open " + missing + ": no such file or directory");
  EXPECT_EQ(
      captured.Count(LogCapture::kError, "Error reading authorization metadata file " + missing),
      1);

  // The file goes through both passes. Its packages list is empty, and "op" maps to the plain
  // string "P1", where the privilege texts further down give an array.
  const std::string badShape =
      WriteFile("bad shape", R"({"metamodel":{"component":{"name":"c","packages":[]}},)"
                             R"("privilege":{"component":{"p.q.svc":{"op":"P1"}}}})");
  auto [shape, shapeErr] = NewApiMetadata({badShape}, {badShape});
  EXPECT_EQ(shape, nullptr);
  ASSERT_TRUE(shapeErr);
  // This failure is an ordinary error: it is no runtime error and lacks the prefix, unlike the
  // malformed members of the test above.
  EXPECT_EQ(l10n::AsRuntimeError(shapeErr), nullptr) << shapeErr.Text();
  EXPECT_FALSE(shapeErr.Text().starts_with(kFailurePrefix));

  // Called directly, the parsers report broken JSON with an ordinary error. Through NewApiMetadata
  // the same text "{" gives a runtime error, because the loader's name lookup meets it first.
  EXPECT_EQ(l10n::AsRuntimeError(MetamodelParser().Parse("{")), nullptr);
  EXPECT_TRUE(MetamodelParser().Parse("{"));
  EXPECT_EQ(l10n::AsRuntimeError(PrivilegeParser().Parse("not json")), nullptr);
  EXPECT_TRUE(PrivilegeParser().Parse("not json"));

  // In turn: no component member, a component that is an array, and a service name without a dot.
  for (const char* privilege : {R"({"privilege":{}})", R"({"privilege":{"component":[]}})",
                                R"({"privilege":{"component":{"nodot":{"op":["P"]}}}})"}) {
    const base::Error err = PrivilegeParser().Parse(privilege);
    const auto* runtime = l10n::AsRuntimeError(err);
    ASSERT_NE(runtime, nullptr) << privilege;
    EXPECT_EQ(runtime->ID(), "dwix.metadata.parser.failure");
  }
  // In turn: a type holder that is a number, a list of structure names with a number in it, a map
  // without a key type, and a map whose value type is a number.
  for (
      const char* field :
      {R"({"name":"f","metadata":{"Resource":{"value":"H","typeHolder":1}},"type":{"category":"primitive","primitive_type":"id"}})",
       R"({"name":"f","metadata":{"HasFieldsOf":{"value":["A",1]}},"type":{"category":"primitive","primitive_type":"id"}})",
       R"({"name":"f","metadata":{},"type":{"category":"generic","generic_type":"Map","map_value_type":{"category":"primitive","primitive_type":"id"}}})",
       R"({"name":"f","metadata":{},"type":{"category":"generic","generic_type":"Map","map_key_type":{"category":"primitive","primitive_type":"id"},"map_value_type":2}})"}) {
    // Each field gets a new parser, so nothing carries over from the failure before it.
    const base::Error err = MetamodelParser().Parse(WithField(field));
    const auto* runtime = l10n::AsRuntimeError(err);
    ASSERT_NE(runtime, nullptr) << field;
    EXPECT_EQ(runtime->ID(), "dwix.metadata.parser.failure");
  }
}

// Loads metamodel.json both as metamodel and as privilege file, then follows component "c",
// package "p.q" and service "p.q.svc" down to structure "S", where the tests start.
class LoadedMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [loaded, err] = NewApiMetadata({TestData("metamodel.json")}, {TestData("metamodel.json")});
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use the members
    // without checking them again.
    ASSERT_FALSE(err) << err.Text();
    metadata_ = loaded;
    component_ = metadata_->ComponentInfo().at("c");
    service_ = component_->PackageInfo("p.q")->ServiceInfo("p.q.svc");
    ASSERT_NE(service_, nullptr);
    structure_ = service_->StructureInfo("S");
    ASSERT_NE(structure_, nullptr);
  }

  // The result is dereferenced at once, so the name must be a field of "S".
  const info::FieldInfo& Field(const char* name) { return *structure_->FieldInfo(name); }
  // Gives null when the field's type is of another kind than T, so a non-null result also proves
  // the kind.
  template <class T>
  const T* TypeOf(const char* name) {
    return dynamic_cast<const T*>(Field(name).TypeInfo().get());
  }

  std::shared_ptr<const ApiMetadata> metadata_;
  std::shared_ptr<info::ComponentInfo> component_;
  std::shared_ptr<info::ServiceInfo> service_;
  std::shared_ptr<info::StructureInfo> structure_;
};

TEST_F(LoadedMetadataTest, TypesAreReadAsDeclared) {
  EXPECT_EQ(component_->Identifier(), "c");
  EXPECT_EQ(component_->PackageInfo("p.q")->Identifier(), "p.q");
  EXPECT_EQ(service_->Identifier(), "p.q.svc");

  // A list keeps its element type as a nested record, which is cast to its own kind before it is
  // read.
  const auto* ids = TypeOf<info::GenericTypeInfo>("ids");
  ASSERT_NE(ids, nullptr);
  EXPECT_TRUE(ids->IsList());
  EXPECT_EQ(dynamic_cast<const info::PrimitiveTypeInfo&>(*ids->ElementType()).PrimitiveType(), 16);
  EXPECT_EQ(TypeOf<info::PrimitiveTypeInfo>("poly")->PrimitiveType(), 6);
  EXPECT_EQ(TypeOf<info::PrimitiveTypeInfo>("poly")->Name(), "");

  // A map has separate key and value types in place of the one element type.
  const auto* counts = TypeOf<info::GenericTypeInfo>("counts");
  EXPECT_TRUE(counts->IsMap());
  EXPECT_EQ(dynamic_cast<const info::PrimitiveTypeInfo&>(*counts->MapKeyType()).PrimitiveType(), 6);
  EXPECT_EQ(dynamic_cast<const info::PrimitiveTypeInfo&>(*counts->MapValueType()).PrimitiveType(),
            0);

  // A generic type that is none of the four known kinds still loads: all four tests are false and
  // there is no element type.
  const auto* lower = TypeOf<info::GenericTypeInfo>("lower");
  EXPECT_FALSE(lower->IsOptional() || lower->IsList() || lower->IsSet() || lower->IsMap());
  EXPECT_EQ(lower->ElementType(), nullptr);
  // A list may lack its element type and then holds null, whereas an Optional without one fails
  // the load, as the case table shows. Code that follows ElementType() must allow for null.
  const auto* bare = TypeOf<info::GenericTypeInfo>("bare");
  EXPECT_TRUE(bare->IsList());
  EXPECT_FALSE(bare->IsOptional());
  EXPECT_EQ(bare->ElementType(), nullptr);

  // A field of "S" that refers to "S" itself resolves to the very record being filled, not to a
  // copy.
  const auto* self = TypeOf<info::GenericTypeInfo>("self");
  ASSERT_TRUE(self->IsOptional());
  const auto& selfRef = dynamic_cast<const info::UserDefinedTypeInfo&>(*self->ElementType());
  EXPECT_EQ(selfRef.Name(), "S");
  EXPECT_EQ(selfRef.StructureInfo(), structure_.get());
  // The reference to "T" keeps its name but has no structure, although the service does hold "T".
  // A reader that finds null here has to look the name up in the service.
  const auto* later = TypeOf<info::UserDefinedTypeInfo>("later");
  EXPECT_EQ(later->Name(), "T");
  EXPECT_EQ(later->StructureInfo(), nullptr);
  EXPECT_NE(service_->StructureInfo("T"), nullptr);
}

TEST_F(LoadedMetadataTest, AnnotationsFillTheirFields) {
  EXPECT_EQ(Field("ids").IdentifierType(), "HOST");
  EXPECT_FALSE(Field("ids").IsIdentifierPolymorphic());
  // What sets "poly" apart from "ids" is its type holder "t": both identify a HOST, but only the
  // one with a holder is polymorphic.
  EXPECT_EQ(Field("poly").IdentifierType(), "HOST");
  EXPECT_EQ(Field("poly").IdentifierTypeHolder(), "t");
  EXPECT_TRUE(Field("poly").IsIdentifierPolymorphic());
  // One structure name or several end up in the same list, and a field without the annotation has
  // an empty list.
  EXPECT_EQ(Field("holder").HasFieldsOfTypeNames(), std::vector<std::string>{"S"});
  EXPECT_EQ(Field("both").HasFieldsOfTypeNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(Field("self").HasFieldsOfTypeNames().empty());
}

TEST_F(LoadedMetadataTest, PrivilegesAttachToPackagesOperationsAndPaths) {
  // Privileges sit at three levels: "P0" on the package, "P1" on the operation, and "P2" and "P3"
  // on property paths within the operation's input.
  EXPECT_EQ(component_->PackageInfo("p.q")->Privileges(), std::vector<std::string>{"P0"});
  std::shared_ptr<info::OperationInfo> op = service_->OperationInfo("op");
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->Privileges(), std::vector<std::string>{"P1"});
  ASSERT_EQ(op->PrivilegeInfo().size(), 2u);
  std::vector<std::string> paths;
  for (const auto& p : op->PrivilegeInfo()) paths.push_back(p->PropertyPath());
  // Sorted so that the check does not depend on the order in which the paths were attached.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"ids#key", "spec.ids"}));

  OperationMetadataParser parser("operation-input", op, service_->StructureInfoMap());
  const ParamPrivilegeMap& entries = parser.GeneratePrivilegeInfo();
  ASSERT_EQ(entries.size(), 2u);
  // The path "spec.ids" is filed under structure "S", with its last segment "ids" as the parameter
  // name.
  ASSERT_EQ(entries.at("S").size(), 1u);
  EXPECT_EQ(entries.at("S")[0].paramName, "ids");
  EXPECT_EQ(entries.at("S")[0].resourceType, "HOST");
  EXPECT_EQ(entries.at("S")[0].privileges, std::vector<std::string>{"P2"});
  // The path "ids#key" is filed under the parser's prefix, a dash and the path, which gives
  // "operation-input-ids#key"; the parameter name is the part after the hash sign.
  ASSERT_EQ(entries.at("operation-input-ids#key").size(), 1u);
  EXPECT_EQ(entries.at("operation-input-ids#key")[0].paramName, "key");
  EXPECT_EQ(entries.at("operation-input-ids#key")[0].privileges, std::vector<std::string>{"P3"});

  // An operation without property-path privileges gives an empty map.
  OperationMetadataParser none("operation-input", service_->OperationInfo("again"),
                               service_->StructureInfoMap());
  EXPECT_TRUE(none.GeneratePrivilegeInfo().empty());
}

TEST(ApiMetadataMergeTest, FilesNamingOneComponentMergeAndForeignPrivilegesAreDropped) {
  auto [metadata, err] =
      NewApiMetadata({TestData("metamodel.json"), TestData("metamodel_more.json")},
                     {TestData("metamodel.json"), TestData("privilege_other_component.json")});
  ASSERT_FALSE(err) << err.Text();
  // Both metamodel files name component "c", so the second one adds to the record of the first.
  ASSERT_EQ(metadata->ComponentInfo().size(), 1u);
  auto package = metadata->ComponentInfo().at("c")->PackageInfo("p.q");
  auto names = package->ListServiceInfo();
  // Sorted first, so the check does not rest on the order of the listing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"p.q.other", "p.q.svc"}));
  // Service "p.q.svc" was already filed by the first file; its operation "again" ends up with the
  // one field "second", which comes from the second file.
  auto again = package->ServiceInfo("p.q.svc")->OperationInfo("again");
  EXPECT_EQ(again->ListFieldInfo(), std::vector<std::string>{"second"});
  // The second file declares no structures: its reference stays unresolved.
  EXPECT_EQ(dynamic_cast<const info::UserDefinedTypeInfo&>(*again->FieldInfo("second")->TypeInfo())
                .StructureInfo(),
            nullptr);
  // Naming the service a second time did not drop the operation "op" that the first file gave it.
  EXPECT_NE(package->ServiceInfo("p.q.svc")->OperationInfo("op"), nullptr);
  // The foreign privilege file loads without error but leaves no component behind.
  EXPECT_FALSE(metadata->ComponentInfo().contains("elsewhere"));
}

}  // namespace
}  // namespace peldor::dwixruntime::metadata
