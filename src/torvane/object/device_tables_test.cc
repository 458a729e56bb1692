// The package's fixed values: the error texts, the short type of device record names and the
// boot-order records of each bootable device type.
#include "torvane/object/device_tables.h"

#include <gtest/gtest.h>

#include <memory>

#include "torvane/dal25/types/held.h"
#include "torvane/object/errors.h"

namespace peldor::torvane::object {
namespace {

TEST(PackageValues, ErrorsAreSetOnce) {
  EXPECT_EQ(ErrNotSupported.Text(), "product/version specific feature not supported by target");
  EXPECT_EQ(ErrKeyNameNotFound.Text(), "key name not found");
  // Wrapping adds text but keeps the wrapped error findable, so callers may add context before
  // returning one of these values.
  EXPECT_TRUE(base::Error::Wrap(ErrNotSupported, "lookup").Is(ErrNotSupported));
  // An equal text is not enough: Is goes by identity, and a newly made error is another error.
  EXPECT_FALSE(base::Error::New(ErrNotSupported.Text()).Is(ErrNotSupported));
}

TEST(PackageValues, DeviceNameRegexpTakesTheShortType) {
  const struct {
    const char* record;
    const char* group;
  } cases[] = {
      {"VirtualDisk", "Disk"},
      {"VirtualCdrom", "Cdrom"},
      {"VirtualSerialPort", "SerialPort"},
      {"VirtualIDEController", "IDE"},
      {"VirtualLsiLogicSASController", "LsiLogicSAS"},
      {"ParaVirtualSCSIController", "ParaVirtualSCSI"},
      {"VirtualE1000e", "E1000e"},
      {"VirtualSriovEthernetCard", "Sriov"},
      {"VirtualMachineVideoCard", "Video"},
      {"VirtualPointingDevice", "Pointing"},
  };
  for (const auto& c : cases) {
    std::smatch m;
    // The match results hold iterators into the searched string, so the name must be a std::string
    // that outlives the reads of m.
    const std::string record = c.record;
    ASSERT_TRUE(std::regex_search(record, m, deviceNameRegexp())) << record;
    EXPECT_EQ(m[1].str(), c.group) << record;
  }
  // Two calls give the same address, so the expression is compiled once and not for each caller.
  EXPECT_EQ(&deviceNameRegexp(), &deviceNameRegexp());
}

TEST(PackageValues, BootableDevicesMakeTheirRecords) {
  namespace types = dal25::types;
  namespace reflect = base::reflect;
  auto disk = std::make_shared<types::VirtualDisk>();
  // The disk and the card get different keys, so a record that carries the wrong device's key
  // shows up below.
  disk->Key = 2000;
  auto card = std::make_shared<types::VirtualBrendix3>();
  card->Key = 4000;
  const auto held_disk = types::Held<types::BaseVirtualDevice>(disk);
  const auto held_card = types::Held<types::BaseVirtualDevice>(card);
  const auto held_cdrom =
      types::Held<types::BaseVirtualDevice>(std::make_shared<types::VirtualCdrom>());

  const auto& table = bootableDevices();
  ASSERT_EQ(table.size(), 5u);
  // The lookup uses at, which throws for a missing type, so a dropped or renamed entry fails the
  // test.
  auto record = [&](const char* type, const types::BaseVirtualDevice& device) {
    return table.at(type)(device);
  };
  const auto disk_record = record("disk", held_disk);
  // This must be an ASSERT: the next check dereferences the result of PartOf, which is only
  // sensible once the record has the disk type.
  ASSERT_EQ(disk_record.type(),
            reflect::TypeOf<std::shared_ptr<types::VirtualMachineBootOptionsBootableDiskDevice>>());
  EXPECT_EQ(
      types::PartOf<types::VirtualMachineBootOptionsBootableDiskDevice>(disk_record)->DeviceKey,
      2000);
  const auto card_record = record("ethernet", held_card);
  EXPECT_EQ(
      types::PartOf<types::VirtualMachineBootOptionsBootableEthernetDevice>(card_record)->DeviceKey,
      4000);
  EXPECT_EQ(
      record("cdrom", held_cdrom).type(),
      reflect::TypeOf<std::shared_ptr<types::VirtualMachineBootOptionsBootableCdromDevice>>());
  // A CD-ROM drive is passed for "floppy" and a disk for "-": these functions ignore their
  // argument, so the table key alone decides the record type.
  EXPECT_EQ(
      record("floppy", held_cdrom).type(),
      reflect::TypeOf<std::shared_ptr<types::VirtualMachineBootOptionsBootableFloppyDevice>>());
  EXPECT_EQ(record("-", held_disk).type(),
            reflect::TypeOf<std::shared_ptr<types::VirtualMachineBootOptionsBootableDevice>>());
}

}  // namespace
}  // namespace peldor::torvane::object
