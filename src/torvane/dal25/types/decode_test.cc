// Decoding dal25 values: polymorphic holders resolved through the type registry, faults and
// references, as the SOAP client reads them.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/reflect/registry.h"
#include "torvane/dal25/types/any_type.h"
#include "torvane/dal25/types/arrays.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/registry.h"
#include "torvane/dal25/xml/date_time.h"
#include "torvane/dal25/xml/decoder.h"

namespace peldor::torvane::dal25::types {

// Decodes small XML documents into records with polymorphic fields and checks which C++ type each
// holder ends up with. Documents pass through the Decode helper, which connects the decoder to the
// dal25 type registry; HeldValue then reads a holder by exact type. The tests cover built-in and
// registered types, unknown names, faults held by reference, the clash between type and xsi:type,
// and lookups from several threads.
struct Holder {
  AnyType Val;
  std::vector<AnyType> Vals;
};
PELDOR_RECORD(Holder, "types", PELDOR_FIELD(Val, R"(xml:"val,typeattr")"),
              PELDOR_FIELD(Vals, R"(xml:"vals,typeattr")"))

struct Detail {
  AnyType Fault;
};
// The any tag has no element name, so the field takes whatever child element comes first, as a
// fault detail needs, where the element name varies with the fault.
PELDOR_RECORD(Detail, "types", PELDOR_FIELD(Fault, R"(xml:",any,typeattr")"))

namespace {

namespace reflect = base::reflect;

// Given in some documents and left out in others on purpose: the decoder has to accept the xsi
// prefix even where it was not declared.
constexpr std::string_view kXsi = R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")";

// Registers the types before the decoder can ask for one, then decodes into target. It runs for
// each document and from several threads at once, so it relies on RegisterTypes allowing repeated
// and concurrent calls.
base::Error Decode(std::string_view doc, reflect::Value target) {
  RegisterTypes();
  xml::Decoder d(doc);
  d.TypeFunc = Types;
  return d.Decode(target);
}

// Returns the held value if its type is exactly T, otherwise nullptr. Nothing is converted: an
// int32 in the holder is not found by asking for int64. The type comparison must come before the
// cast, as value() is untyped. The pointer refers into the holder and ends with it.
template <class T>
const T* HeldValue(const AnyType& a) {
  return a.type() == reflect::TypeOf<T>() ? static_cast<const T*>(a.value()) : nullptr;
}

TEST(DecodeAnyType, BuiltInAndRegisteredTypes) {
  Holder h;
  ASSERT_FALSE(Decode(R"(<h><val xsi:type="xsd:long">-5</val></h>)", reflect::Value::Of(h)));
  ASSERT_NE(HeldValue<std::int64_t>(h.Val), nullptr);
  EXPECT_EQ(*HeldValue<std::int64_t>(h.Val), -5);

  Holder d;
  ASSERT_FALSE(Decode("<h " + std::string(kXsi) + R"(><val xsi:type="xsd:double">2.5</val></h>)",
                      reflect::Value::Of(d)));
  EXPECT_EQ(*HeldValue<double>(d.Val), 2.5);

  Holder b;
  ASSERT_FALSE(Decode(R"(<h><val xsi:type="xsd:boolean">1</val></h>)", reflect::Value::Of(b)));
  EXPECT_TRUE(*HeldValue<bool>(b.Val));

  Holder bin;
  ASSERT_FALSE(
      Decode(R"(<h><val xsi:type="xsd:base64Binary">QUE=</val></h>)", reflect::Value::Of(bin)));
  // The text is kept as its four characters. Decoding the base64 would have given two bytes, both
  // 'A'.
  EXPECT_EQ(*HeldValue<std::vector<std::uint8_t>>(bin.Val),
            (std::vector<std::uint8_t>{'Q', 'U', 'E', '='}));

  Holder t;
  ASSERT_FALSE(Decode(R"(<h><val xsi:type="xsd:dateTime">2024-05-01T12:34:56.5+02:00</val></h>)",
                      reflect::Value::Of(t)));
  const xml::DateTime* when = HeldValue<xml::DateTime>(t.Val);
  ASSERT_NE(when, nullptr);
  // 12:34:56 at +02:00 is 10:34:56 UTC. Midnight UTC of that day is 1714521600, and 10:34:56 adds
  // 38096 seconds. The fraction .5 becomes 500000000 nanoseconds, and the offset is kept as 2 *
  // 3600 = 7200.
  EXPECT_EQ(when->Time.unix_seconds, 1714559696);
  EXPECT_EQ(when->Time.nanos, 500000000);
  EXPECT_EQ(when->Time.offset_seconds, 7200);

  Holder arr;
  ASSERT_FALSE(Decode(R"(<h><val xsi:type="ArrayOfString"><string>a</string>)"
                      R"(<string>b</string></val></h>)",
                      reflect::Value::Of(arr)));
  const ArrayOfString* strings = HeldValue<ArrayOfString>(arr.Val);
  ASSERT_NE(strings, nullptr);  // the record itself, not a reference
  EXPECT_EQ(strings->String, (std::vector<std::string>{"a", "b"}));

  Holder refs;
  ASSERT_FALSE(Decode(R"(<h><val xsi:type="ArrayOfManagedObjectReference">)"
                      R"(<ManagedObjectReference type="Datastore">ds-1</ManagedObjectReference>)"
                      R"(<ManagedObjectReference type="Datastore">ds-2</ManagedObjectReference>)"
                      R"(</val></h>)",
                      reflect::Value::Of(refs)));
  const auto* list = HeldValue<ArrayOfManagedObjectReference>(refs.Val);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ManagedObjectReference,
            (std::vector<ManagedObjectReference>{{"Datastore", "ds-1"}, {"Datastore", "ds-2"}}));

  // An unknown type name is not an error: decoding succeeds and the holder stays nil. The prefix
  // counts as well, since xs:int is unknown while xsd:int resolves.
  for (std::string_view unknown : {"Nope", "xs:int"}) {
    Holder u;
    std::string doc = R"(<h><val xsi:type=")" + std::string(unknown) + R"(">1</val></h>)";
    EXPECT_FALSE(Decode(doc, reflect::Value::Of(u))) << unknown;
    EXPECT_TRUE(u.Val.IsNil()) << unknown;
  }

  Holder seq;
  ASSERT_FALSE(Decode(R"(<h><vals xsi:type="xsd:int">1</vals><vals xsi:type="Nope">2</vals>)"
                      R"(<vals xsi:type="xsd:string">3</vals></h>)",
                      reflect::Value::Of(seq)));
  ASSERT_EQ(seq.Vals.size(), 3u);
  EXPECT_EQ(*HeldValue<std::int32_t>(seq.Vals[0]), 1);
  // The unknown element still takes its slot, so the third value stays at index 2 and positions
  // match the document.
  EXPECT_TRUE(seq.Vals[1].IsNil());
  EXPECT_EQ(*HeldValue<std::string>(seq.Vals[2]), "3");
}

TEST(DecodeAnyType, FaultsAreHeldByReference) {
  LocalizedMethodFault typed;
  ASSERT_FALSE(Decode("<f " + std::string(kXsi) +
                          R"(><fault xsi:type="NotAuthenticated"><privilegeId>System.View)"
                          R"(</privilegeId></fault><localizedMessage>m</localizedMessage></f>)",
                      reflect::Value::Of(typed)));
  ASSERT_EQ(typed.Fault.type(), reflect::TypeOf<std::shared_ptr<NotAuthenticated>>());
  // Here value() points to a shared pointer and not to the record, so the cast names the shared
  // pointer type. Casting straight to NotAuthenticated would read the pointer's own bytes as a
  // record.
  const auto& na = *static_cast<const std::shared_ptr<NotAuthenticated>*>(typed.Fault.value());
  EXPECT_EQ(na->PrivilegeId, "System.View");
  EXPECT_EQ(typed.LocalizedMessage, "m");
  EXPECT_TRUE(reflect::Implements(typed.Fault.type(), reflect::TypeOf<BaseMethodFault>()));

  LocalizedMethodFault untyped;
  ASSERT_FALSE(Decode("<f><fault/></f>", reflect::Value::Of(untyped)));
  // Without xsi:type the holder's family supplies the type, so an empty fault element still gives
  // a MethodFault and not nil.
  EXPECT_EQ(untyped.Fault.type(), reflect::TypeOf<std::shared_ptr<MethodFault>>());

  // A type that does not fit the holder is refused, never stored.
  LocalizedMethodFault wrong;
  EXPECT_EQ(
      Decode(R"(<f><fault xsi:type="xsd:string">x</fault></f>)", reflect::Value::Of(wrong)).Text(),
      "xml: type string named for <fault> does not satisfy types.BaseMethodFault");
  EXPECT_TRUE(wrong.Fault.IsNil());

  // Two children match the any field. The fault comes first and must still be there afterwards,
  // not replaced by the int in second.
  Detail detail;
  ASSERT_FALSE(Decode(R"(<detail><NotAuthenticatedFault xsi:type="NotAuthenticated">)"
                      R"(<privilegeId>p</privilegeId></NotAuthenticatedFault>)"
                      R"(<second xsi:type="xsd:int">1</second></detail>)",
                      reflect::Value::Of(detail)));
  const auto* held = HeldValue<NotAuthenticated>(detail.Fault);
  ASSERT_NE(held, nullptr);  // the record itself in an AnyType
  EXPECT_EQ(held->PrivilegeId, "p");
}

TEST(DecodeReference, TypeAttributeNeverReachesTheTypeField) {
  // Both attributes have the local name type. Trying both orders shows that xsi:type is told apart
  // by its prefix and not by coming first or last.
  for (std::string attrs : {R"(type="VirtualMachine" xsi:type="ManagedObjectReference")",
                            R"(xsi:type="ManagedObjectReference" type="VirtualMachine")"}) {
    ManagedObjectReference ref;
    ASSERT_FALSE(Decode("<obj " + attrs + ">vm-7</obj>", reflect::Value::Of(ref)));
    EXPECT_EQ(ref, (ManagedObjectReference{"VirtualMachine", "vm-7"})) << attrs;
  }
}

TEST(Registry, LooksUpDal25Names) {
  // Registers on the main thread before any lookup, since the checks below call Types directly and
  // not through Decode. It also means registration has run once before the threads start.
  RegisterTypes();
  EXPECT_EQ(Types("dal25:ArrayOfString"), reflect::TypeOf<ArrayOfString>());
  EXPECT_EQ(Types("ArrayOfString"), reflect::TypeOf<ArrayOfString>());
  // The name of the interface leads to the base record of its family, while AnyType has no such
  // record and gives nullptr.
  EXPECT_EQ(Types("BaseMethodFault"), reflect::TypeOf<MethodFault>());
  EXPECT_EQ(Types("NotAuthenticated"), reflect::TypeOf<NotAuthenticated>());
  EXPECT_EQ(Types("AnyType"), nullptr);
  EXPECT_EQ(Types("Nope"), nullptr);
  // The registry does not know the built-in types. The xsd:int values decoded above therefore come
  // from the decoder itself.
  EXPECT_EQ(Types("xsd:int"), nullptr);

  // One counter per thread. The vector keeps its size while they run and each thread writes its
  // own element, so no lock is needed.
  std::vector<int> agreed(16, 0);
  {
    // The inner block matters: leaving it destroys the jthreads, which joins them, so all counts
    // are final before they are read below.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < agreed.size(); ++i) {
      threads.emplace_back([&agreed, i] {
        for (int round = 0; round < 200; ++round) {
          LocalizedMethodFault f;
          // A round counts if the prefixed fault decodes to the right reference type and a direct
          // lookup agrees. Failures show up as a count below 200.
          bool ok = !Decode(R"(<f><fault xsi:type="dal25:NotAuthenticated"/></f>)",
                            reflect::Value::Of(f)) &&
                    f.Fault.type() == reflect::TypeOf<std::shared_ptr<NotAuthenticated>>() &&
                    Types("BaseMethodFault") == reflect::TypeOf<MethodFault>();
          agreed[i] += ok ? 1 : 0;
        }
      });
    }
  }
  for (int n : agreed) EXPECT_EQ(n, 200);
}

}  // namespace
}  // namespace peldor::torvane::dal25::types
