// The device records through the XML codec: kind attributes on devices and backings, the
// presence rules of their fields, and decoding back to the same kinds through the registry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/registry.h"
#include "torvane/dal25/types/virtual_device.h"
#include "torvane/dal25/types/vm_config.h"
#include "torvane/dal25/xml/decoder.h"
#include "torvane/dal25/xml/encoder.h"

namespace peldor::torvane::dal25::types {

// A property value holding a device list, as a property change carries it.
struct HeldDeviceList {
  AnyType Val;
};
// The typeattr option makes the held value's kind travel as a type attribute on the val element,
// and the decoder reads that attribute to choose what to put into Val.
PELDOR_RECORD(HeldDeviceList, "types", PELDOR_FIELD(Val, R"(xml:"val,typeattr")"))

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace reflect = base::reflect;

// Builds three "add" changes: a disk with a file backing, a SCSI controller and a network card.
// The controller's unit number, its bus number and the card's MAC address stay unset, because the
// test below checks what the encoder does with untouched fields.
VirtualMachineConfigSpec DeviceChanges() {
  auto backing = std::make_shared<VirtualDiskFlatVer2BackingInfo>();
  backing->FileName = "[ds1] vm/a.qdsk";
  backing->DiskMode = "persistent";
  backing->ThinProvisioned = true;
  auto disk = std::make_shared<VirtualDisk>();
  disk->Key = -1;
  // Matches the Key of the controller built below, so the disk hangs on a controller added by the
  // same spec.
  disk->ControllerKey = 1000;
  // Zero is a real unit number here, and the test expects it back as 0.
  disk->UnitNumber = 0;
  disk->CapacityInKB = 1024;
  Hold(disk->Backing, backing);

  auto scsi = std::make_shared<ParaVirtualSCSIController>();
  scsi->Key = 1000;
  scsi->SharedBus = "noSharing";

  auto card = std::make_shared<VirtualBrendix3>();
  card->Key = -2;
  card->AddressType = "generated";
  // By position the three flags are start connected, allow guest control and connected. The empty
  // strings on both ends must produce no elements of their own.
  card->Connectable = VirtualDeviceConnectInfo{"", true, true, false, ""};

  VirtualMachineConfigSpec spec;
  // The second position is the file operation. The disk passes "create" and the other two pass an
  // empty string, which must leave the element out and not write an empty one.
  spec.DeviceChange.push_back({"add", "create", Held<BaseVirtualDevice>(disk), {}, {}});
  spec.DeviceChange.push_back({"add", "", Held<BaseVirtualDevice>(scsi), {}, {}});
  spec.DeviceChange.push_back({"add", "", Held<BaseVirtualDevice>(card), {}, {}});
  return spec;
}

TEST(DeviceRecords, ASpecListKeepsItsKindsAndPresenceRules) {
  // The registry has to be filled before Types can resolve names. Both tests here call this, so
  // that either can run alone, and a repeated call in one process has to be accepted.
  RegisterTypes();
  auto [text, err] = xml::Marshal(DeviceChanges());
  ASSERT_FALSE(err) << err.Text();

  // The patterns start at type= and leave out the namespace prefix, so these checks do not depend
  // on the prefix the encoder picks.
  EXPECT_THAT(text, HasSubstr(R"(type="VirtualDisk")"));
  EXPECT_THAT(text, HasSubstr(R"(type="VirtualDiskFlatVer2BackingInfo")"));
  EXPECT_THAT(text, HasSubstr(R"(type="ParaVirtualSCSIController")"));
  EXPECT_THAT(text, HasSubstr(R"(type="VirtualBrendix3")"));
  EXPECT_THAT(text, HasSubstr("<fileName>[ds1] vm/a.qdsk</fileName>"));
  EXPECT_THAT(text, HasSubstr("<operation>add</operation><fileOperation>create</fileOperation>"));
  // The bus number was not set, yet it is written as 0. The controller's own unit number was not
  // set either, but it must be left out, as the next check shows.
  EXPECT_THAT(text, HasSubstr("<busNumber>0</busNumber><sharedBus>noSharing</sharedBus>"));
  EXPECT_THAT(text, Not(HasSubstr("scsiCtlrUnitNumber")));
  EXPECT_THAT(text, Not(HasSubstr("macAddress")));
  // A false flag is still written. The closing tag follows connected directly, which proves that
  // the empty strings left nothing behind.
  EXPECT_THAT(text, HasSubstr("<connectable><startConnected>true</startConnected>"
                              "<allowGuestControl>true</allowGuestControl>"
                              "<connected>false</connected></connectable>"));
  EXPECT_THAT(text, Not(HasSubstr("<fileOperation></fileOperation>")));

  VirtualMachineConfigSpec back;
  xml::Decoder d(text);
  d.TypeFunc = Types;
  ASSERT_FALSE(d.Decode(reflect::Value::Of(back)));
  ASSERT_EQ(back.DeviceChange.size(), 3u);

  const BaseVirtualDevice& disk_held = back.DeviceChange[0].Device;
  // The held type is the shared pointer to the record and not the record itself, the same form in
  // which the spec was filled.
  EXPECT_EQ(disk_held.type(), reflect::TypeOf<std::shared_ptr<VirtualDisk>>());
  const auto* disk = PartOf<VirtualDisk>(disk_held);
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->CapacityInKB, 1024);
  EXPECT_EQ(disk->UnitNumber, 0);
  const auto* flat = PartOf<VirtualDiskFlatVer2BackingInfo>(disk->Backing);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->FileName, "[ds1] vm/a.qdsk");
  EXPECT_EQ(flat->ThinProvisioned, true);
  // PartOf also answers for a base part: the flat backing can be read as a plain file backing.
  EXPECT_NE(PartOf<VirtualDeviceFileBackingInfo>(disk->Backing), nullptr);

  const BaseVirtualDevice& scsi_held = back.DeviceChange[1].Device;
  EXPECT_EQ(scsi_held.type(), reflect::TypeOf<std::shared_ptr<ParaVirtualSCSIController>>());
  ASSERT_NE(PartOf<VirtualSCSIController>(scsi_held), nullptr);
  // The element was absent from the text, so the field reads as 0 after decoding.
  EXPECT_EQ(PartOf<VirtualSCSIController>(scsi_held)->ScsiCtlrUnitNumber, 0);
  EXPECT_EQ(PartOf<VirtualController>(scsi_held)->Key, 1000);

  const BaseVirtualDevice& card_held = back.DeviceChange[2].Device;
  EXPECT_EQ(card_held.type(), reflect::TypeOf<std::shared_ptr<VirtualBrendix3>>());
  const auto* card = PartOf<VirtualEthernetCard>(card_held);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->MacAddress, "");
  ASSERT_TRUE(card->Connectable.has_value());
  EXPECT_FALSE(card->Connectable->Connected);
  EXPECT_TRUE(card->Connectable->StartConnected);
}

TEST(DeviceRecords, ADeviceListTravelsAsOneValue) {
  RegisterTypes();
  // This text declares the prefix xsi, while the encoder writes another prefix for the same
  // namespace, so the decoder has to match the type attribute by namespace. The second device has
  // neither a backing nor a controller key.
  const std::string doc =
      R"(<change xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
      R"(<val xsi:type="ArrayOfVirtualDevice">)"
      R"(<VirtualDevice xsi:type="VirtualCdrom"><key>3000</key>)"
      R"(<backing xsi:type="VirtualCdromIsoBackingInfo"><fileName>[ds1] iso/a.iso</fileName></backing>)"
      R"(<controllerKey>200</controllerKey><unitNumber>0</unitNumber></VirtualDevice>)"
      R"(<VirtualDevice xsi:type="VirtualE1000"><key>4000</key>)"
      R"(<macAddress>00:50:56:aa:bb:cc</macAddress></VirtualDevice></val></change>)";
  HeldDeviceList change;
  xml::Decoder d(doc);
  d.TypeFunc = Types;
  ASSERT_FALSE(d.Decode(reflect::Value::Of(change)));
  const AnyType& held = change.Val;
  // Unlike the devices inside it, the array record is held by value. This check must pass before
  // the static_cast below, since value() gives an untyped pointer.
  ASSERT_EQ(held.type(), reflect::TypeOf<ArrayOfVirtualDevice>());
  const auto& devices = static_cast<const ArrayOfVirtualDevice*>(held.value())->VirtualDevice;
  ASSERT_EQ(devices.size(), 2u);
  ASSERT_NE(PartOf<VirtualCdrom>(devices[0]), nullptr);
  // Reaches the file name through the common device part and the file backing part, without naming
  // the concrete backing kind.
  EXPECT_EQ(
      PartOf<VirtualDeviceFileBackingInfo>(PartOf<VirtualDevice>(devices[0])->Backing)->FileName,
      "[ds1] iso/a.iso");
  EXPECT_EQ(PartOf<VirtualEthernetCard>(devices[1])->MacAddress, "00:50:56:aa:bb:cc");
}

}  // namespace
}  // namespace peldor::torvane::dal25::types
