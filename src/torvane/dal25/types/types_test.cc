/*
 * Checks the text forms of a managed object reference, its mapping to XML, and the dotted name of
 * a performance counter. The reference tests go from the plain form and back, then to the escaped
 * form, and then to the field table that the XML code derives from the type's descriptor. The
 * counter test fills the description holders by hand, with and without a group. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <memory>

#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/perf_counter_info.h"
#include "torvane/dal25/xml/typeinfo.h"

namespace peldor::torvane::dal25::types {
namespace {

TEST(ManagedObjectReference, TextForms) {
  ManagedObjectReference host{"HostSystem", "host-9"};
  EXPECT_EQ(host.String(), "HostSystem:host-9");
  // Reference returns the object itself and not a copy, hence the comparison of addresses.
  EXPECT_EQ(&host.Reference(), &host);

  ManagedObjectReference folder;
  // The split is at the first colon, so later colons stay in the value: type "Folder", value
  // "group-d1:x".
  EXPECT_TRUE(folder.FromString("Folder:group-d1:x"));
  EXPECT_EQ(folder, (ManagedObjectReference{"Folder", "group-d1:x"}));

  ManagedObjectReference unchanged{"VirtualMachine", "vm-1"};
  // A failed parse must leave both members as they were.
  EXPECT_FALSE(unchanged.FromString("no colon"));
  EXPECT_EQ(unchanged, (ManagedObjectReference{"VirtualMachine", "vm-1"}));

  ManagedObjectReference untyped{"", "v"};
  EXPECT_EQ(untyped.String(), ":v");
  ManagedObjectReference back;
  // An empty type survives the round trip, because ":v" still has its colon.
  EXPECT_TRUE(back.FromString(untyped.String()));
  EXPECT_EQ(back, untyped);
}

TEST(ManagedObjectReference, EncodeEscapesTheValueAsAQueryComponent) {
  // The type and value are joined by a hyphen here, not a colon; in the value ":" becomes %3A, "/"
  // becomes %2F and a space becomes "+".
  EXPECT_EQ((ManagedObjectReference{"Datastore", "ds:///vmfs/a b"}).Encode(),
            "Datastore-ds%3A%2F%2F%2Fvmfs%2Fa+b");
  EXPECT_EQ((ManagedObjectReference{"VirtualMachine", "vm 1/2"}).Encode(),
            "VirtualMachine-vm+1%2F2");
  // Escaping works byte by byte: the two UTF-8 bytes of one character give %C3%A9.
  EXPECT_EQ((ManagedObjectReference{"T", "aZ09-_.~\xC3\xA9"}).Encode(), "T-aZ09-_.~%C3%A9");
}

TEST(ManagedObjectReference, MapsToATypeAttributeAndText) {
  auto [tinfo, err] = xml::getTypeInfo(base::reflect::TypeOf<ManagedObjectReference>());
  ASSERT_FALSE(err) << err.Text();
  EXPECT_FALSE(tinfo->xmlname.has_value());
  // Asserted, not just expected, because the lines below index both fields.
  ASSERT_EQ(tinfo->fields.size(), 2u);
  EXPECT_EQ(tinfo->fields[0].name, "type");
  EXPECT_EQ(tinfo->fields[0].flags, xml::fAttr);
  EXPECT_EQ(tinfo->fields[1].flags, xml::fCharData);
}

TEST(PerfCounterInfo, NameJoinsGroupNameAndRollup) {
  auto description = [](std::string key) {
    BaseElementDescription d;
    auto held = std::make_shared<ElementDescription>();
    held->Key = std::move(key);
    // The holder keeps the reference itself: an object of type *ElementDescription.
    d.Set(base::reflect::TypeOf<std::shared_ptr<ElementDescription>>(),
          std::make_shared<std::shared_ptr<ElementDescription>>(held));
    return d;
  };
  PerfCounterInfo counter;
  counter.GroupInfo = description("grp");
  counter.NameInfo = description("nm");
  counter.RollupType = PerfSummaryType("avg");
  EXPECT_EQ(counter.Name(), "grp.nm.avg");

  // A missing description is an empty key, never a crash.
  PerfCounterInfo partial;
  partial.NameInfo = description("usage");
  partial.RollupType = PerfSummaryType("average");
  // The missing group leaves its dot in place, so the name still has three parts.
  EXPECT_EQ(partial.Name(), ".usage.average");
}

}  // namespace
}  // namespace peldor::torvane::dal25::types
