/*
 * Tests the reflection layer from end to end on a small set of sample types. The records,
 * enumerations, interfaces and hooks in testtypes are declared with the PELDOR macros, and the
 * tests then read their descriptors through TypeOf, change live objects through Value, and look
 * types up in the registry. Several tests address VirtualMachine fields by number, so they depend
 * on the order of its field list. Registry entries live for the whole process, so what one test
 * registers stays visible to tests that run after it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/reflect/hooks.h"
#include "base/reflect/registry.h"
#include "base/reflect/type_of.h"
#include "base/reflect/value.h"

namespace testtypes {

namespace reflect = peldor::base::reflect;

struct PowerState : reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(PowerState, "types")

struct DataObject : reflect::Interface {};
PELDOR_INTERFACE(DataObject, "types")

struct Meta {
  std::string Owner;
  std::int32_t Version = 0;
};
PELDOR_RECORD(Meta, "types", PELDOR_FIELD(Owner, R"(json:"owner")"),
              PELDOR_FIELD(Version, R"(json:"version,omitempty")"))

struct Node {
  std::string Name;
  // The record points to its own type, which makes its descriptor graph a cycle: Node, its Next
  // field, the pointer type, then Node again.
  std::shared_ptr<Node> Next;
};
PELDOR_RECORD(Node, "types", PELDOR_FIELD(Name, ""), PELDOR_FIELD(Next, ""))

// A record that hands out references to itself.
struct Session : std::enable_shared_from_this<Session> {
  // The default constructor is what lets a zero Session be made without arguments.
  Session() = default;
  std::string Id;
};
PELDOR_RECORD(Session, "types", PELDOR_FIELD(Id, ""))

struct Base {
  std::int64_t Id = 0;
};
PELDOR_RECORD(Base, "types", PELDOR_FIELD(Id, R"(json:"id")"))

struct VirtualMachine : Base {
  std::string Name;
  // The trailing underscore keeps the member from clashing with its type's name; the descriptor
  // still calls the field Meta, because an embedded field is named after its type.
  Meta Meta_;
  std::optional<Meta> Extra;
  // The optional around the vector makes this slice able to be nil, so absent and empty are
  // different states; Blob below is a plain vector and has no nil state.
  std::optional<std::vector<std::string>> Tags;
  std::vector<std::uint8_t> Blob;
  // reflect::Int carries Go's int, so this map prints as map[string]int; std::int64_t would make
  // it map[string]int64.
  std::map<std::string, reflect::Int> Counts;
  std::set<std::string> Flags;
  std::array<std::uint16_t, 3> Triple{};
  PowerState State;
  DataObject Held;
  // A unique_ptr member makes the whole record move-only, so the descriptor operations used on it
  // must work without copying a VirtualMachine.
  std::unique_ptr<Node> First;
};
// The order here fixes the field numbers the tests use: Base is 0, Name 1, Meta 2, Extra 3, Tags
// 4, Blob 5, Counts 6 and Held 10. Inserting an entry shifts those after it and breaks the tests
// that call Field with a number.
PELDOR_RECORD(VirtualMachine, "types", PELDOR_BASE(Base, ""),
              PELDOR_FIELD(Name, R"(json:"name,omitempty" xml:"name,attr")"),
              PELDOR_EMBED(Meta_, ""), PELDOR_FIELD(Extra, ""), PELDOR_FIELD(Tags, ""),
              PELDOR_FIELD(Blob, ""), PELDOR_FIELD(Counts, ""), PELDOR_FIELD(Flags, ""),
              PELDOR_FIELD(Triple, ""), PELDOR_FIELD(State, ""), PELDOR_FIELD(Held, ""),
              PELDOR_FIELD(First, ""))

// A type with a text form: written and read as "<n>".
struct Counter {
  int n = 0;
  peldor::base::Result<std::string> MarshalText() const {
    // The second member of the result is the error; an empty one means success.
    return {"<" + std::to_string(n) + ">", {}};
  }
  peldor::base::Error UnmarshalText(std::string_view text) {
    // The length check must come first: size() is unsigned, so subtracting 2 from a shorter text
    // would wrap around to a huge count.
    if (text.size() < 2) return peldor::base::Error::New("too short");
    // Drops the first and last characters and parses the rest: "<12>" has four characters, so
    // substr(1, 2) yields "12".
    n = std::stoi(std::string(text.substr(1, text.size() - 2)));
    return {};
  }
};
PELDOR_RECORD(Counter, "types")

const reflect::HookKey kShoutKey{"test.Shout"};
// The table a codec would define for its own hook. The function takes an untyped pointer, so the
// implementation behind it has to know the concrete type.
struct ShoutOps {
  std::string (*shout)(const void*);
};
struct Loud {
  std::string word;
};
inline reflect::Hook ShoutHook() {
  // The table is static because the hook stores only its address, and descriptors live as long as
  // the process. The unary plus converts the captureless lambda to a plain function pointer.
  static const ShoutOps ops{+[](const void* p) { return static_cast<const Loud*>(p)->word + "!"; }};
  return {&kShoutKey, &ops};
}
PELDOR_RECORD(Loud, "types")
PELDOR_HOOKS(Loud, ShoutHook())

struct Anything : reflect::Interface {};
// Declared as satisfied by every type, so Implements accepts it without any registration, while it
// keeps a name that interface {} lacks.
PELDOR_ANY_INTERFACE(Anything, "types")

}  // namespace testtypes

namespace peldor::base::reflect {
namespace {

using testtypes::VirtualMachine;

// One expected description: the kind's name, the declared name (empty for unnamed types) and the
// full printed text.
struct TypeNameCase {
  const Type* type;
  std::string_view kind;
  std::string_view name;
  std::string_view text;
};

// Shows that different C++ forms can print as the same Go type: shared_ptr and optional of a
// record are both pointers, and an optional vector is still a slice. The reverse also holds:
// Uintptr is uintptr, while std::uintptr_t is merely uint64.
TEST(TypeOf, NamesAsGoPrintsThem) {
  const TypeNameCase cases[] = {
      {TypeOf<std::shared_ptr<VirtualMachine>>(), "ptr", "", "*types.VirtualMachine"},
      {TypeOf<std::optional<VirtualMachine>>(), "ptr", "", "*types.VirtualMachine"},
      {TypeOf<VirtualMachine>(), "struct", "VirtualMachine", "types.VirtualMachine"},
      {TypeOf<std::vector<std::string>>(), "slice", "", "[]string"},
      {TypeOf<std::optional<std::vector<std::string>>>(), "slice", "", "[]string"},
      {TypeOf<std::vector<std::uint8_t>>(), "slice", "", "[]uint8"},
      {TypeOf<std::map<std::string, Int>>(), "map", "", "map[string]int"},
      {TypeOf<std::set<std::int32_t>>(), "map", "", "map[int32]struct {}"},
      {TypeOf<std::array<std::uint16_t, 3>>(), "array", "", "[3]uint16"},
      {TypeOf<Int>(), "int", "int", "int"},
      {TypeOf<Uint>(), "uint", "uint", "uint"},
      {TypeOf<Uintptr>(), "uintptr", "uintptr", "uintptr"},
      {TypeOf<std::uintptr_t>(), "uint64", "uint64", "uint64"},
      {TypeOf<std::int64_t>(), "int64", "int64", "int64"},
      {TypeOf<std::int8_t>(), "int8", "int8", "int8"},
      {TypeOf<std::uint8_t>(), "uint8", "uint8", "uint8"},
      {TypeOf<float>(), "float32", "float32", "float32"},
      {TypeOf<double>(), "float64", "float64", "float64"},
      {TypeOf<bool>(), "bool", "bool", "bool"},
      {TypeOf<std::string>(), "string", "string", "string"},
      {TypeOf<testtypes::PowerState>(), "string", "PowerState", "types.PowerState"},
      {TypeOf<testtypes::DataObject>(), "interface", "DataObject", "types.DataObject"},
      {TypeOf<Any>(), "interface", "", "interface {}"},
      {TypeOf<Time>(), "struct", "Time", "time.Time"},
      {TypeOf<std::vector<std::shared_ptr<testtypes::Node>>>(), "slice", "", "[]*types.Node"},
  };
  for (const auto& c : cases) {
    // The printed text is added to the failure message to tell which row of the table failed.
    EXPECT_EQ(KindName(c.type->kind), c.kind) << c.text;
    EXPECT_EQ(c.type->name, c.name) << c.text;
    EXPECT_EQ(c.type->String(), c.text);
  }
}

TEST(TypeOf, RecordFieldsInDeclaredOrderWithTags) {
  const Type* t = TypeOf<VirtualMachine>();
  // An assertion rather than an expectation, because the lines below index into the vector and
  // would read past its end if it were shorter.
  ASSERT_EQ(t->fields.size(), 12u);
  EXPECT_EQ(t->fields[0].name, "Base");
  EXPECT_TRUE(t->fields[0].embedded);
  EXPECT_EQ(t->fields[1].name, "Name");
  EXPECT_EQ(t->fields[1].tag.Get("xml").raw, "name,attr");
  EXPECT_EQ(t->fields[2].name, "Meta");  // embedded fields take their type's name
  EXPECT_TRUE(t->fields[2].embedded);
  EXPECT_TRUE(t->fields[2].exported);
  EXPECT_TRUE(t->fields[4].type->nilable);
  EXPECT_TRUE(t->fields[5].type->IsBytes());
  // A record that refers to itself through a pointer.
  EXPECT_EQ(t->pointer, TypeOf<std::shared_ptr<VirtualMachine>>());
  // Record and pointer descriptors refer to each other, so a walk can go from T to *T and back to
  // the same object.
  EXPECT_EQ(t->pointer->elem, t);
  const Type* node = TypeOf<testtypes::Node>();
  // Compares addresses: the recursive field must lead back to the very same descriptor, not to an
  // equal copy.
  EXPECT_EQ(node->fields[1].type->elem, node);
}

TEST(Value, FieldByNameFindsDeclaredAndPromotedFields) {
  VirtualMachine vm;
  // The Value refers to vm itself, which is why writes through the fields it returns are visible
  // in vm below.
  Value v = Value::Of(vm);
  auto [name, err] = v.FieldByName("Name");
  ASSERT_FALSE(err);
  *name.As<std::string>() = "vm-1";
  EXPECT_EQ(vm.Name, "vm-1");

  auto [owner, err2] = v.FieldByName("Owner");  // promoted from the embedded Meta
  ASSERT_FALSE(err2);
  *owner.As<std::string>() = "ops";
  EXPECT_EQ(vm.Meta_.Owner, "ops");

  auto [id, err3] = v.FieldByName("Id");  // promoted from the embedded base class
  ASSERT_FALSE(err3);
  *id.As<std::int64_t>() = 42;
  EXPECT_EQ(vm.Id, 42);
}

TEST(Value, UnknownFieldIsAnError) {
  VirtualMachine vm;
  auto [field, err] = Value::Of(vm).FieldByName("Nope");
  EXPECT_FALSE(field);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "reflect: no field Nope in type types.VirtualMachine");
  std::string text;
  // A string has no fields at all, so asking for one must give an error here too.
  auto [f2, err2] = Value::Of(text).FieldByName("X");
  EXPECT_TRUE(err2);
}

TEST(Value, ZeroValuesAndAbsentVersusEmpty) {
  const Type* t = TypeOf<VirtualMachine>();
  // The made object is owned through an untyped shared pointer; zero must outlive vm, which only
  // borrows the address.
  std::shared_ptr<void> zero = t->New();
  auto* vm = static_cast<VirtualMachine*>(zero.get());
  EXPECT_EQ(vm->Id, 0);
  EXPECT_FALSE(vm->Tags.has_value());

  Value tags = Value::Of(*vm).Field(4);
  EXPECT_TRUE(tags.IsNil());
  // Resizing a nil slice to length 0 still makes it present, which is how a decoder can tell []
  // from null.
  tags.type()->ops.resize(tags.ptr(), 0);
  EXPECT_FALSE(tags.IsNil());  // present and empty
  EXPECT_EQ(tags.type()->ops.len(tags.ptr()), 0u);
  tags.type()->ops.set_nil(tags.ptr());
  EXPECT_TRUE(tags.IsNil());

  Value extra = Value::Of(*vm).Field(3);
  EXPECT_TRUE(extra.IsNil());
  // Calling Elem on a nil pointer field changes the record: Extra is no longer nil afterwards, so
  // code that only wants to look should test IsNil first.
  Value meta = extra.Elem();  // allocates the pointee
  EXPECT_FALSE(extra.IsNil());
  EXPECT_EQ(meta.type(), TypeOf<testtypes::Meta>());

  vm->Name = "x";
  // Resets the whole record in place, so vm stays valid and sees the cleared Name.
  Value::Of(*vm).SetZero();
  EXPECT_EQ(vm->Name, "");
}

TEST(Value, MadeRecordsBelongToTheirOwners) {
  // A nil shared pointer is filled with a zero record, freed with its last owner.
  testtypes::Node node;
  // Field 1 is Next, which starts out nil.
  Value next = Value::Of(node).Field(1);
  Value made = next.Elem();
  ASSERT_NE(node.Next, nullptr);
  EXPECT_EQ(made.ptr(), node.Next.get());
  EXPECT_EQ(made.type(), TypeOf<testtypes::Node>());
  // The weak pointer observes the made record without owning it. Once node.Next lets go, it
  // expires only if Elem kept no reference of its own; made is then left with a dangling address
  // and must not be used.
  std::weak_ptr<testtypes::Node> watch = node.Next;
  node.Next.reset();
  EXPECT_TRUE(watch.expired());

  std::shared_ptr<void> held = TypeOf<testtypes::Session>()->New();
  auto* session = static_cast<testtypes::Session*>(held.get());
  // shared_from_this throws unless the object is owned by a shared_ptr that was created with its
  // real type. This checks that New sets up that link before the type is erased to void.
  EXPECT_EQ(session->shared_from_this().get(), session);
}

TEST(Value, MapsSetsAndInterfaces) {
  VirtualMachine vm;
  Value counts = Value::Of(vm).Field(6);
  // The key is passed by untyped address, so it must be exactly the map's key type, a std::string
  // and not a literal.
  std::string key = "a";
  *static_cast<Int*>(counts.type()->ops.insert(counts.ptr(), &key)) = 7;
  EXPECT_EQ(vm.Counts.at("a"), 7);

  Value held = Value::Of(vm).Field(10);
  // Emplace puts a zero Meta in the holder and returns its address, so the write on the next line
  // changes the held object itself.
  void* obj = held.type()->ops.emplace(held.ptr(), TypeOf<testtypes::Meta>());
  static_cast<testtypes::Meta*>(obj)->Owner = "me";
  // For an interface holder, Elem yields the held value under its run-time type, not under the
  // interface type.
  Value inner = held.Elem();
  EXPECT_EQ(inner.type(), TypeOf<testtypes::Meta>());
  EXPECT_EQ(inner.As<testtypes::Meta>()->Owner, "me");
}

TEST(Registry, FindsImplementersByTypeName) {
  RegisterImplementer<testtypes::DataObject, VirtualMachine>();
  // By reference, the pointer type is stored instead of the record, so only *Meta satisfies the
  // interface.
  RegisterImplementer<testtypes::DataObject, testtypes::Meta>(/*by_reference=*/true);
  const Type* iface = TypeOf<testtypes::DataObject>();
  EXPECT_EQ(FindImplementer(iface, "VirtualMachine"), TypeOf<VirtualMachine>());
  // The lookup uses the record's name but returns what was registered, here the pointer type.
  EXPECT_EQ(FindImplementer(iface, "Meta"), TypeOf<std::shared_ptr<testtypes::Meta>>());
  EXPECT_EQ(FindImplementer(iface, "Node"), nullptr);
  // No direct RegisterType call is needed: registering an implementer also makes its record
  // findable by qualified name.
  EXPECT_EQ(FindType("types.VirtualMachine"), TypeOf<VirtualMachine>());
  // Only the record was registered, yet its pointer qualifies, as in Go, where *T has the methods
  // of T.
  EXPECT_TRUE(Implements(TypeOf<std::shared_ptr<VirtualMachine>>(), iface));
  EXPECT_FALSE(Implements(TypeOf<testtypes::Meta>(), iface));  // only by reference
  EXPECT_TRUE(Implements(TypeOf<testtypes::Node>(), TypeOf<Any>()));
}

TEST(Registry, AnInterfaceDeclaredAsAnyAcceptsEveryTypeAndKeepsItsName) {
  const Type* any = TypeOf<testtypes::Anything>();
  EXPECT_EQ(any->String(), "types.Anything");
  EXPECT_TRUE(Implements(TypeOf<std::string>(), any));
  EXPECT_TRUE(Implements(TypeOf<testtypes::Meta>(), any));
  EXPECT_FALSE(Implements(TypeOf<std::string>(), TypeOf<testtypes::DataObject>()));
}

TEST(TypeOf, TextFormsAndCodecHooks) {
  const Type* counter = TypeOf<testtypes::Counter>();
  ASSERT_NE(counter->ops.marshal_text, nullptr);
  testtypes::Counter c;
  // An Error converts to true when it holds a failure, so false here means the text was accepted.
  EXPECT_FALSE(counter->ops.unmarshal_text(&c, "<12>"));
  EXPECT_EQ(c.n, 12);
  EXPECT_EQ(counter->ops.marshal_text(&c).value, "<12>");
  EXPECT_EQ(counter->ops.unmarshal_text(&c, "").Text(), "too short");
  EXPECT_EQ(TypeOf<std::string>()->ops.marshal_text, nullptr);

  const Type* loud = TypeOf<testtypes::Loud>();
  // The hook table comes back untyped; matching the key is what makes this cast to ShoutOps
  // correct.
  const auto* ops = static_cast<const testtypes::ShoutOps*>(loud->FindHook(testtypes::kShoutKey));
  ASSERT_NE(ops, nullptr);
  testtypes::Loud l{"hey"};
  EXPECT_EQ(ops->shout(&l), "hey!");
  // A type that declares no hook yields null rather than an empty table, so callers must test the
  // result.
  EXPECT_EQ(counter->FindHook(testtypes::kShoutKey), nullptr);
}

TEST(TypeOf, UintptrIsANumberOfItsOwnKind) {
  Uintptr u;
  const Type* t = TypeOf<Uintptr>();
  // Uintptr is a wrapper struct, yet it is read and written through the same unsigned operations
  // as the built-in integers.
  t->ops.set_uint(&u, 42);
  EXPECT_EQ(u.value, 42u);
  EXPECT_EQ(t->ops.get_uint(&u), 42u);
  EXPECT_TRUE(IsUnsignedInt(t->kind));
  EXPECT_EQ(t->Bits(), 64);
}

// One tag text, the key to look up, and the expected split; present tells an empty name from a
// missing key.
struct TagCase {
  std::string_view tag;
  std::string_view key;
  bool present;
  std::string_view name;
  std::vector<std::string> options;
};

TEST(Tag, ParsesGoTags) {
  // The rows cover the edge cases of the syntax. "-," gives the name "-" and one empty option,
  // unlike a bare "-" with none; ",string" is present with an empty name; a value without quotes
  // ends the search, so its key counts as absent.
  const TagCase cases[] = {
      {R"(json:"scheme,omitempty")", "json", true, "scheme", {"omitempty"}},
      {R"(json:"-")", "json", true, "-", {}},
      {R"(json:"-,")", "json", true, "-", {""}},
      {R"(json:",string")", "json", true, "", {"string"}},
      {R"(json:"a" xml:"urn:x b,attr")", "xml", true, "urn:x b", {"attr"}},
      {R"(json:"a")", "xml", false, "", {}},
      {R"(mo:"summary.config" json:"x,omitempty,string")",
       "json",
       true,
       "x",
       {"omitempty", "string"}},
      {R"(json:"a\"b")", "json", true, "a\"b", {}},
      {R"(json:a)", "json", false, "", {}},
      {"", "json", false, "", {}},
  };
  for (const auto& c : cases) {
    TagValue v = Tag(c.tag).Get(c.key);
    EXPECT_EQ(v.present, c.present) << c.tag;
    EXPECT_EQ(v.name, c.name) << c.tag;
    EXPECT_EQ(v.options, c.options) << c.tag;
  }
  EXPECT_TRUE(Tag(R"(json:"x,omitempty")").Get("json").Has("omitempty"));
}

}  // namespace
}  // namespace peldor::base::reflect
