// The device list: selection, names, controllers, keys and units, disks, drives, cards, boot
// orders and device changes, over records built here. Random keys are checked against a
// generator seeded like the process-wide one.
#include "torvane/object/virtual_device_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "util/process_random.h"

namespace peldor::torvane::object {
namespace {

using types::PartOf;

// T is named by the caller and F deduced, so a lambda taking `auto&` works for every record type.
// The record is filled before the holder takes it, while its concrete type is still known.
template <class T, class F>
Device Make(F fill) {
  auto record = std::make_shared<T>();
  fill(*record);
  return types::Held<Device>(std::move(record));
}

// Leaves the record at its defaults: key 0, which AssignController treats as missing, and no unit
// number, backing or connection state.
template <class T>
Device Make() {
  return types::Held<Device>(std::make_shared<T>());
}

// Sets the unit even when it is 0, unlike a default disk, whose unit number is absent. The key 0
// means that the disk has none yet.
Device Disk(std::int32_t controller, std::int32_t unit, std::int32_t key = 0) {
  return Make<types::VirtualDisk>([&](types::VirtualDisk& d) {
    d.Key = key;
    d.ControllerKey = controller;
    d.UnitNumber = unit;
  });
}

// `attached` fills the controller's own list of attached devices with placeholder keys.
// PickController judges room by the length of that list, whereas AssignController looks at the
// controller keys of the devices in the VirtualDeviceList, so the two can be set independently.
template <class T = types::VirtualLsiLogicController>
Device Controller(std::int32_t key, std::int32_t bus = 0, std::size_t attached = 0) {
  return Make<T>([&](T& c) {
    c.Key = key;
    c.BusNumber = bus;
    c.Device.assign(attached, 1);
  });
}

// The key follows the unit, which keeps the cards of one list distinct. The name depends on the
// unit alone: unit 7 is ethernet-0.
Device Card(std::int32_t unit, std::string mac = "") {
  return Make<types::VirtualE1000>([&](types::VirtualE1000& c) {
    c.Key = 4000 + unit;
    c.UnitNumber = unit;
    c.MacAddress = mac;
  });
}

// Serves every backing kind with a FileName field, from ISO images to flat disks and the plain
// file backing.
template <class T>
types::BaseVirtualDeviceBackingInfo Backing(std::string file) {
  auto b = std::make_shared<T>();
  b->FileName = std::move(file);
  return types::Held<types::BaseVirtualDeviceBackingInfo>(std::move(b));
}

// Dereferences without a check, so the holder must not be empty; tests use it on devices they
// built or after asserting success.
const types::VirtualDevice& Part(const Device& d) { return *PartOf<types::VirtualDevice>(d); }

// A holder may hold a record or a pointer to one; for a pointer the name is taken from the type
// pointed to, so both compare alike.
std::string TypeNameOf(const base::reflect::Interface& held) {
  return held.type()->kind == base::reflect::Kind::kPtr ? held.type()->elem->name
                                                        : held.type()->name;
}

// The keys ProcessRandom will give after being seeded with `seed`.
std::vector<std::int32_t> KeysAfterSeed(std::uint64_t seed, int n) {
  // A separate generator with the same seed predicts the keys without consuming draws from the
  // process-wide one.
  util::Random r(seed);
  std::vector<std::int32_t> keys;
  for (int i = 0; i < n; ++i) {
    // The shift keeps the upper 32 of the 63 random bits. Negating them as unsigned wraps instead
    // of overflowing: bits 5 give key -5, and bits 0x80000001 give 2147483647, so a random key is
    // not necessarily negative.
    const auto bits = static_cast<std::uint32_t>(r.Int63() >> 31);
    keys.push_back(static_cast<std::int32_t>(0u - bits));
  }
  return keys;
}

TEST(VirtualDeviceList, NewKeyGoesBelowEveryKey) {
  // The floor is -200 and only lower keys move it: with {-205, 12} the lowest is -205 and the new
  // key -206, while {1, 2, 3} gives -201, the same as an empty list.
  const struct {
    std::vector<std::int32_t> keys;
    std::int32_t want;
  } cases[] = {
      {{}, -201},
      {{-300, 4000}, -301},
      {{-205, 12}, -206},
      {{1, 2, 3}, -201},
  };
  for (const auto& c : cases) {
    VirtualDeviceList l;
    for (std::int32_t key : c.keys) l.push_back(Disk(1000, 0, key));
    EXPECT_EQ(l.NewKey(), c.want) << ::testing::PrintToString(c.keys);
  }
}

TEST(VirtualDeviceList, AssignControllerTakesTheLowestFreeUnit) {
  const Device scsi = Make<types::VirtualLsiLogicController>([](auto& c) {
    c.Key = 1000;
    // The controller occupies a slot on its own bus. With disks on units 0 to 6 and the controller
    // on 7, the lowest free unit is 8.
    c.ScsiCtlrUnitNumber = 7;
  });
  VirtualDeviceList l = {scsi};
  for (int unit = 0; unit < 7; ++unit) l.push_back(Disk(1000, unit, 2000 + unit));
  // The disk stays outside the list: AssignController reads the list to find taken units but
  // writes only to the device it is given.
  const Device disk = Make<types::VirtualDisk>();
  l.AssignController(disk, scsi);
  EXPECT_EQ(Part(disk).ControllerKey, 1000);
  EXPECT_EQ(Part(disk).UnitNumber, 8);

  // An IDE controller has no unit of its own, so the first device lands on unit 0.
  const Device ide = Controller<types::VirtualIDEController>(200);
  VirtualDeviceList empty = {ide};
  const Device cdrom = Make<types::VirtualCdrom>([](auto& d) { d.Key = 3000; });
  empty.AssignController(cdrom, ide);
  EXPECT_EQ(Part(cdrom).UnitNumber, 0);
  EXPECT_EQ(Part(cdrom).Key, 3000) << "a device with a key keeps it";

  // Units outside the 30 slots neither fail the choice nor take a slot; devices on another
  // controller do not count.
  VirtualDeviceList odd = {ide, Disk(200, 40), Disk(200, -3), Disk(201, 0)};
  const Device second = Make<types::VirtualDisk>();
  odd.AssignController(second, ide);
  EXPECT_EQ(Part(second).UnitNumber, 0);

  // A SCSI controller whose own unit is 0 takes unit 0; an out-of-range one takes nothing.
  const Device at0 = Make<types::VirtualBusLogicController>([](auto& c) { c.Key = 1001; });
  const Device at99 = Make<types::VirtualBusLogicController>([](auto& c) {
    c.Key = 1002;
    c.ScsiCtlrUnitNumber = 99;
  });
  const Device d0 = Make<types::VirtualDisk>();
  const Device d99 = Make<types::VirtualDisk>();
  // A temporary list is enough, because the outcome is stored in the device's record and not in
  // the list.
  VirtualDeviceList{at0}.AssignController(d0, at0);
  VirtualDeviceList{at99}.AssignController(d99, at99);
  EXPECT_EQ(Part(d0).UnitNumber, 1);
  EXPECT_EQ(Part(d99).UnitNumber, 0);

  VirtualDeviceList full = {ide};
  // Units 0 to 29 are all taken, so no slot is left and the unit becomes -1 instead of the call
  // failing.
  for (int unit = 0; unit < 30; ++unit) full.push_back(Disk(200, unit));
  const Device last = Make<types::VirtualDisk>();
  full.AssignController(last, ide);
  EXPECT_EQ(Part(last).UnitNumber, -1);
}

TEST(VirtualDeviceList, AssignControllerDrawsARandomKeyWhenMissing) {
  // Seeding comes immediately before the one expected draw; any other use of the process-wide
  // source in between would shift the sequence and break the comparison.
  util::ProcessRandom().Seed(20261216);
  const std::vector<std::int32_t> want = KeysAfterSeed(20261216, 1);
  const Device ide = Controller<types::VirtualIDEController>(200);
  // A default disk has key 0, which is what triggers the draw.
  const Device disk = Make<types::VirtualDisk>();
  VirtualDeviceList{ide}.AssignController(disk, ide);
  EXPECT_EQ(Part(disk).Key, want[0]);
}

TEST(VirtualDeviceList, NewControllersTakeTheLowestFreeBus) {
  // Bus -1 marks a controller without a bus and occupies none, so {-1, 0} gives 1 and {-1} gives
  // 0. The order in the list does not matter: {0, 2} and {2, 0} both leave 1 as the lowest gap.
  const struct {
    std::vector<std::int32_t> buses;
    std::int32_t want;
  } cases[] = {
      {{}, 0}, {{0, 2}, 1}, {{2, 0}, 1}, {{0, 1, 2, 3}, -1}, {{-1}, 0}, {{-1, 0}, 1},
  };
  for (const auto& c : cases) {
    VirtualDeviceList scsi;
    VirtualDeviceList nvme;
    std::int32_t key = 1000;
    for (std::int32_t bus : c.buses) {
      scsi.push_back(Controller<types::ParaVirtualSCSIController>(key, bus));
      // The key is advanced here only, so the SCSI and the NVMe controller of one round share it;
      // they live in separate lists and cannot clash.
      nvme.push_back(Controller<types::VirtualNVMEController>(key++, bus));
    }
    // Controllers of the other family do not count.
    scsi.push_back(Controller<types::VirtualNVMEController>(2000, 0));
    nvme.push_back(Controller<types::VirtualLsiLogicController>(2001, 0));
    // The existing controllers are paravirtual and the new one is LSI Logic, which shows that all
    // SCSI types draw from one range of buses.
    auto [s, serr] = scsi.CreateSCSIController("");
    ASSERT_FALSE(serr);
    EXPECT_EQ(PartOf<types::VirtualController>(s)->BusNumber, c.want)
        << ::testing::PrintToString(c.buses);
    auto [n, nerr] = nvme.CreateNVMEController();
    ASSERT_FALSE(nerr);
    EXPECT_EQ(PartOf<types::VirtualController>(n)->BusNumber, c.want)
        << ::testing::PrintToString(c.buses);
  }
}

TEST(VirtualDeviceList, CreateSCSIControllerByTypeName) {
  // Names come from a fixed set and are matched exactly. The record type's name in lower case,
  // "paravirtualscsi", is not among them, and "lsilogicsas" fails for want of its hyphen.
  const struct {
    const char* name;
    const char* record;  // empty: fails
    const char* error;
  } cases[] = {
      {"", "VirtualLsiLogicController", ""},
      {"scsi", "VirtualLsiLogicController", ""},
      {"lsilogic", "VirtualLsiLogicController", ""},
      {"buslogic", "VirtualBusLogicController", ""},
      {"pvscsi", "ParaVirtualSCSIController", ""},
      {"virtualscsi", "ParaVirtualSCSIController", ""},
      {"lsilogic-sas", "VirtualLsiLogicSASController", ""},
      {"paravirtualscsi", "", "unknown SCSI controller type 'paravirtualscsi'"},
      {"lsilogicsas", "", "unknown SCSI controller type 'lsilogicsas'"},
  };
  // The disk's key -250 is the lowest in the list, so every new controller must get -251. The key
  // stays the same from case to case because creating a controller does not add it to the list.
  const VirtualDeviceList l = {Disk(1000, 0, -250)};
  for (const auto& c : cases) {
    auto [d, err] = l.CreateSCSIController(c.name);
    if (std::string(c.record).empty()) {
      EXPECT_EQ(err.Text(), c.error);
      EXPECT_TRUE(d.IsNil());
      continue;
    }
    ASSERT_FALSE(err) << c.name;
    EXPECT_EQ(l.TypeName(d), c.record);
    const auto* scsi = PartOf<types::VirtualSCSIController>(d);
    EXPECT_EQ(scsi->ScsiCtlrUnitNumber, 7);
    EXPECT_EQ(scsi->SharedBus, "noSharing");
    EXPECT_EQ(scsi->Key, -251);
  }
  // IDE controllers take their key by the same rule as SCSI ones.
  auto [ide, err] = l.CreateIDEController();
  ASSERT_FALSE(err);
  EXPECT_EQ(l.TypeName(ide), "VirtualIDEController");
  EXPECT_EQ(Part(ide).Key, -251);
}

TEST(VirtualDeviceList, CreateEthernetCardByDerivedName) {
  const struct {
    const char* name;
    const char* record;
  } cases[] = {
      {"", "VirtualE1000"},
      {"e1000", "VirtualE1000"},
      {"e1000e", "VirtualE1000e"},
      {"brendix2", "VirtualBrendix2"},
      {"brendix3", "VirtualBrendix3"},
      {"pcnet32", "VirtualPCNet32"},
      {"sriov", "VirtualSriovEthernetCard"},
  };
  const VirtualDeviceList l;
  auto network = std::make_shared<types::VirtualEthernetCardNetworkBackingInfo>();
  network->DeviceName = "VM Network";
  const auto backing = types::Held<types::BaseVirtualDeviceBackingInfo>(network);
  for (const auto& c : cases) {
    auto [card, err] = l.CreateEthernetCard(c.name, backing);
    ASSERT_FALSE(err) << c.name;
    EXPECT_EQ(l.TypeName(card), c.record);
    // Comparing the held values checks identity: the card refers to the very backing record passed
    // in, and so do all the cards made in this loop.
    EXPECT_EQ(Part(card).Backing.value(), backing.value());
    // A new card is not placed anywhere: its controller key stays 0 and its unit number absent.
    EXPECT_EQ(Part(card).ControllerKey, 0);
    EXPECT_FALSE(Part(card).UnitNumber);
  }
  // "ethernet" is the device type of all cards and so names no particular card type; "E1000" fails
  // because case matters.
  for (const char* bad : {"ethernet", "vmxnet3", "E1000"}) {
    auto [card, err] = l.CreateEthernetCard(bad, backing);
    EXPECT_EQ(err.Text(), "unknown ethernet card type '" + std::string(bad) + "'");
    EXPECT_TRUE(card.IsNil());
  }
}

TEST(VirtualDeviceList, CardTypesCarryRandomKeys) {
  util::ProcessRandom().Seed(77);
  // Six draws, one for each card type, in the order of the list. A type added, removed or moved
  // changes which key each card gets.
  const std::vector<std::int32_t> want = KeysAfterSeed(77, 6);
  const VirtualDeviceList cards = EthernetCardTypes();
  ASSERT_EQ(cards.size(), 6u);
  for (std::size_t i = 0; i < cards.size(); ++i) EXPECT_EQ(Part(cards[i]).Key, want[i]);
  for (const Device& c : SCSIControllerTypes()) {
    // Bus -1 means not chosen yet; CreateSCSIController picks the actual bus for the controller it
    // returns.
    EXPECT_EQ(PartOf<types::VirtualController>(c)->BusNumber, -1);
  }
}

TEST(VirtualDeviceList, NamesAndTypes) {
  // An empty list suffices because a device's name and type follow from its own record alone.
  const VirtualDeviceList l;
  // An absent unit counts as 0: the second disk is still disk-1000-0, and a card without a unit
  // becomes 0 - 7 = -7, hence "ethernet--7" with a separator followed by a minus sign.
  const struct {
    Device device;
    const char* type;
    const char* name;
  } cases[] = {
      {Disk(1000, 0), "disk", "disk-1000-0"},
      {Make<types::VirtualDisk>([](auto& d) { d.ControllerKey = 1000; }), "disk", "disk-1000-0"},
      {Card(7), "ethernet", "ethernet-0"},
      {Card(8), "ethernet", "ethernet-1"},
      {Make<types::VirtualE1000>(), "ethernet", "ethernet--7"},
      {Make<types::VirtualCdrom>([](auto& d) { d.Key = 3000; }), "cdrom", "cdrom-3000"},
      {Controller<types::ParaVirtualSCSIController>(1000), "pvscsi", "pvscsi-1000"},
      {Controller<types::VirtualLsiLogicSASController>(1001), "lsilogic-sas", "lsilogic-sas-1001"},
      {Controller<types::VirtualLsiLogicController>(1002), "lsilogic", "lsilogic-1002"},
      {Controller<types::VirtualNVMEController>(31000), "nvme", "nvme-31000"},
      {Controller<types::VirtualIDEController>(200), "ide", "ide-200"},
      {Controller<types::VirtualSIOController>(400), "sio", "sio-400"},
      {Make<types::VirtualSerialPort>([](auto& d) { d.Key = 9000; }), "serialport",
       "serialport-9000"},
      {Make<types::VirtualFloppy>([](auto& d) { d.Key = 8000; }), "floppy", "floppy-8000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(l.Type(c.device), c.type) << c.name;
    EXPECT_EQ(l.Name(c.device), c.name);
  }
  EXPECT_EQ(l.TypeName(Make<types::VirtualCdrom>()), "VirtualCdrom");
  EXPECT_EQ(l.TypeName(Device()), "");
}

// A machine's usual hardware: an IDE controller (200) with a CD-ROM drive, a SIO controller
// (400), a paravirtual SCSI controller (1000) with a disk, and two network cards.
VirtualDeviceList Machine() {
  // Tests address these devices by position: 0 IDE controller, 1 CD-ROM drive, 2 SIO controller, 3
  // SCSI controller, 4 disk, 5 and 6 the cards. Append to the list if it must grow. Every call
  // builds fresh records, so a test may change them in place without affecting another.
  return {
      Controller<types::VirtualIDEController>(200, 0, 1),
      Make<types::VirtualCdrom>([](auto& d) {
        d.Key = 3000;
        d.ControllerKey = 200;
        d.UnitNumber = 0;
        d.Backing = Backing<types::VirtualCdromIsoBackingInfo>("[ds1] iso/a.iso");
      }),
      Controller<types::VirtualSIOController>(400),
      Controller<types::ParaVirtualSCSIController>(1000, 0, 1),
      Make<types::VirtualDisk>([](auto& d) {
        d.Key = 2000;
        d.ControllerKey = 1000;
        d.UnitNumber = 0;
        d.Backing = Backing<types::VirtualDiskFlatVer2BackingInfo>("[ds1] vm/a.qdsk");
      }),
      Card(7, "00:50:56:aa:bb:01"),
      Card(8, "00:50:56:aa:bb:02"),
  };
}

TEST(VirtualDeviceList, FindsDevicesByNameKeyAndKind) {
  const VirtualDeviceList l = Machine();
  // Equal held values mean that the lookup returns a holder of the list's own record, not a copy
  // of it.
  EXPECT_EQ(l.Find("disk-1000-0").value(), l[4].value());
  EXPECT_TRUE(l.Find("nosuch").IsNil());
  EXPECT_EQ(l.FindByKey(3000).value(), l[1].value());
  EXPECT_TRUE(l.FindByKey(1).IsNil());
  // The base kind covers the IDE, SIO and SCSI controllers; the narrower SCSI kind below is met by
  // the paravirtual one alone.
  EXPECT_EQ(l.SelectByType(KindOf<types::VirtualController>()).size(), 3u);
  EXPECT_EQ(l.SelectByType(KindOf<types::VirtualSCSIController>()).size(), 1u);
  EXPECT_EQ(l.SelectByType(KindOf<types::VirtualEthernetCard>()).size(), 2u);
  // A holder of a real record selects by its kind just as KindOf does; the contents of the record
  // play no part.
  EXPECT_EQ(l.SelectByType(Make<types::VirtualCdrom>()).size(), 1u);
  EXPECT_TRUE(l.SelectByType(Device()).empty());
  EXPECT_EQ(l.PrimaryMacAddress(), "00:50:56:aa:bb:01");
  // The only card sits at unit 8 and is therefore ethernet-1, so there is no primary card.
  EXPECT_EQ(VirtualDeviceList{Card(8, "x")}.PrimaryMacAddress(), "");
}

TEST(VirtualDeviceList, FindControllers) {
  const VirtualDeviceList l = Machine();
  // "ide", "scsi", "nvme" and the empty name ask for a kind, anything else for a certain device,
  // which may be a controller of any sort, such as sio-400. A missing device and one that is no
  // controller give the same error here.
  const struct {
    const char* name;
    std::int32_t key;  // 0: fails
    const char* error;
  } disk_controllers[] = {
      {"ide", 200, ""},
      {"scsi", 1000, ""},
      {"", 1000, ""},
      {"pvscsi-1000", 1000, ""},
      {"sio-400", 400, ""},
      {"nvme", 0, "no available NVME controller"},
      {"nosuch", 0, "nosuch is not a valid controller"},
      {"disk-1000-0", 0, "disk-1000-0 is not a valid controller"},
  };
  for (const auto& c : disk_controllers) {
    auto [d, err] = l.FindDiskController(c.name);
    if (c.key == 0) {
      EXPECT_EQ(err.Text(), c.error);
    } else {
      ASSERT_FALSE(err) << c.name;
      EXPECT_EQ(Part(d).Key, c.key);
    }
  }
  // The lookups for one kind tell the two failures apart: an unknown name is not found, while a
  // device of another kind is named as such.
  EXPECT_EQ(l.FindIDEController("nosuch").err.Text(), "device 'nosuch' not found");
  EXPECT_EQ(l.FindIDEController("sio-400").err.Text(), "sio-400 is not an IDE controller");
  EXPECT_EQ(l.FindSCSIController("ide-200").err.Text(), "ide-200 is not an SCSI controller");
  EXPECT_EQ(l.FindNVMEController("ide-200").err.Text(), "ide-200 is not an NVME controller");
  EXPECT_EQ(Part(l.FindSCSIController("pvscsi-1000").value).Key, 1000);
  // With an empty name there is no device to blame, so the error speaks of the kind only.
  EXPECT_EQ(VirtualDeviceList{}.FindIDEController("").err.Text(), "no available IDE controller");
  EXPECT_EQ(VirtualDeviceList{}.FindSCSIController("").err.Text(), "no available SCSI controller");
}

TEST(VirtualDeviceList, PickControllerNeedsRoom) {
  // The limits are tested from both sides: a SCSI controller with 15 devices is full and one with
  // 14 is not, so the second is picked although the first comes earlier.
  const VirtualDeviceList scsi = {Controller<types::VirtualLsiLogicController>(1000, 0, 15),
                                  Controller<types::VirtualLsiLogicController>(1001, 1, 14)};
  EXPECT_EQ(Part(scsi.PickController(KindOf<types::VirtualSCSIController>())).Key, 1001);
  // Two attached devices fill an IDE controller.
  const VirtualDeviceList ide = {Controller<types::VirtualIDEController>(200, 0, 2)};
  EXPECT_TRUE(ide.PickController(KindOf<types::VirtualIDEController>()).IsNil());
  // Eight devices fill an NVMe controller; seven leave room for one more.
  const VirtualDeviceList nvme = {Controller<types::VirtualNVMEController>(31000, 0, 8),
                                  Controller<types::VirtualNVMEController>(31001, 1, 7)};
  EXPECT_EQ(Part(nvme.PickController(KindOf<types::VirtualNVMEController>())).Key, 31001);
  // SIO controllers have no such limit here: even 100 attached devices leave it eligible.
  const VirtualDeviceList sio = {Controller<types::VirtualSIOController>(400, 0, 100)};
  EXPECT_FALSE(sio.PickController(KindOf<types::VirtualSIOController>()).IsNil());
}

TEST(VirtualDeviceList, CreateDiskNamesTheFile) {
  // The extension check minds case, so "disk1.QDSK" gets a second extension; the dot in the folder
  // name "vm.d" does not count as an extension; and an empty name stays empty.
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"disk1", "disk1.qdsk"},
      {"vm.d/disk", "vm.d/disk.qdsk"},
      {"disk1.QDSK", "disk1.QDSK.qdsk"},
      {"vm/disk1.qdsk", "vm/disk1.qdsk"},
      {"", ""},
  };
  const VirtualDeviceList l = Machine();
  const Device scsi = l[3];
  const types::ManagedObjectReference ds{"Datastore", "datastore-1"};
  for (const auto& c : cases) {
    const Device disk = l.CreateDisk(scsi, ds, c.name);
    const auto* b = PartOf<types::VirtualDiskFlatVer2BackingInfo>(Part(disk).Backing);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->FileName, c.file);
    EXPECT_EQ(b->DiskMode, "persistent");
    EXPECT_EQ(b->ThinProvisioned, true);
    EXPECT_EQ(b->Datastore, ds);
    EXPECT_EQ(PartOf<types::VirtualDisk>(disk)->CapacityInKB, 0);
    EXPECT_EQ(Part(disk).ControllerKey, 1000);
    // Unit 0 belongs to the machine's own disk. Every case gets unit 1 again because the disks
    // created earlier were never added to the list.
    EXPECT_EQ(Part(disk).UnitNumber, 1);
  }
}

TEST(VirtualDeviceList, ChildDiskSharesTheParentBacking) {
  const VirtualDeviceList l = Machine();
  const Device parent = l[4];
  // PartOf gives read access only. Casting is allowed because the records were created as
  // non-const objects, and the changes give the parent values that differ from the defaults, so
  // that copying them can be told from leaving them unset.
  auto* parent_backing = const_cast<types::VirtualDiskFlatVer2BackingInfo*>(
      PartOf<types::VirtualDiskFlatVer2BackingInfo>(Part(parent).Backing));
  parent_backing->DiskMode = "independent_persistent";
  parent_backing->Datastore = types::ManagedObjectReference{"Datastore", "datastore-1"};
  const_cast<types::VirtualDisk*>(PartOf<types::VirtualDisk>(parent))->CapacityInKB = 4096;

  const Device child = l.ChildDisk(parent);
  ASSERT_FALSE(child.IsNil());
  EXPECT_NE(child.value(), parent.value());
  const auto* b = PartOf<types::VirtualDiskFlatVer2BackingInfo>(Part(child).Backing);
  // The folder and file of the parent are dropped and only its datastore remains.
  EXPECT_EQ(b->FileName, "[ds1]");
  // Comparing addresses proves that the child refers to the parent's own backing and not to an
  // equal copy.
  EXPECT_EQ(b->Parent.get(), parent_backing);
  EXPECT_EQ(b->DiskMode, "independent_persistent");
  EXPECT_EQ(b->Datastore, parent_backing->Datastore);
  // The child takes over the parent's key and unit along with its capacity, as a copy of the whole
  // disk record.
  EXPECT_EQ(Part(child).Key, 2000);
  EXPECT_EQ(Part(child).UnitNumber, 0);
  EXPECT_EQ(PartOf<types::VirtualDisk>(child)->CapacityInKB, 4096);
  // Making the child must leave the parent as it was: the same backing record with the same file
  // name.
  EXPECT_EQ(PartOf<types::VirtualDiskFlatVer2BackingInfo>(Part(parent).Backing), parent_backing);
  EXPECT_EQ(parent_backing->FileName, "[ds1] vm/a.qdsk");

  // The name has no bracketed datastore, so parsing yields an empty one; the child is still
  // created, with "[]" as its file name.
  const Device odd = Make<types::VirtualDisk>([](auto& d) {
    d.Backing = Backing<types::VirtualDiskFlatVer2BackingInfo>("no datastore path");
  });
  EXPECT_EQ(PartOf<types::VirtualDiskFlatVer2BackingInfo>(Part(l.ChildDisk(odd)).Backing)->FileName,
            "[]");
  // Only a flat backing can be a parent: a sparse one, like a disk with no backing at all, gives
  // an empty holder.
  const Device sparse = Make<types::VirtualDisk>([](auto& d) {
    d.Backing = Backing<types::VirtualDiskSparseVer2BackingInfo>("[ds1] vm/b.qdsk");
  });
  EXPECT_TRUE(l.ChildDisk(sparse).IsNil());
  EXPECT_TRUE(l.ChildDisk(Make<types::VirtualDisk>()).IsNil());
}

TEST(VirtualDeviceList, ConnectAndDisconnect) {
  const VirtualDeviceList l = Machine();
  const Device card = Make<types::VirtualE1000>([](auto& c) {
    c.UnitNumber = 7;
    // An empty connection record is enough to make the card connectable; by default a device has
    // none.
    c.Connectable = types::VirtualDeviceConnectInfo{};
  });
  ASSERT_FALSE(l.Connect(card));
  EXPECT_TRUE(Part(card).Connectable->Connected);
  EXPECT_TRUE(Part(card).Connectable->StartConnected);
  ASSERT_FALSE(l.Disconnect(card));
  EXPECT_FALSE(Part(card).Connectable->Connected);
  EXPECT_FALSE(Part(card).Connectable->StartConnected);
  // The machine's disk was built without connection state, so the attempt fails and the error
  // carries its name.
  EXPECT_EQ(l.Connect(l[4]).Text(), "disk-1000-0 is not connectable");
}

TEST(VirtualDeviceList, DrivesAndSerialPorts) {
  const VirtualDeviceList l = Machine();
  auto [cdrom, cerr] = l.CreateCdrom(l[0]);
  ASSERT_FALSE(cerr);
  // The machine's own drive holds unit 0 of the IDE controller, so the new one gets unit 1, which
  // then shows up in its host drive name.
  EXPECT_EQ(Part(cdrom).UnitNumber, 1);
  const auto* atapi = PartOf<types::VirtualCdromAtapiBackingInfo>(Part(cdrom).Backing);
  ASSERT_NE(atapi, nullptr);
  EXPECT_EQ(atapi->DeviceName, "cdrom-200-1");
  EXPECT_EQ(atapi->UseAutoDetect, false);
  EXPECT_TRUE(Part(cdrom).Connectable->AllowGuestControl);
  // The returned holder can be ignored, since the call changes the record that `cdrom` already
  // shares.
  l.InsertIso(cdrom, "[ds1] iso/b.iso");
  EXPECT_EQ(PartOf<types::VirtualCdromIsoBackingInfo>(Part(cdrom).Backing)->FileName,
            "[ds1] iso/b.iso");
  l.EjectIso(cdrom);
  EXPECT_NE(PartOf<types::VirtualCdromAtapiBackingInfo>(Part(cdrom).Backing), nullptr);

  auto [floppy, ferr] = l.CreateFloppy();
  ASSERT_FALSE(ferr);
  EXPECT_EQ(Part(floppy).ControllerKey, 400);
  // Nothing in the list sits on the SIO controller, so the floppy drive gets unit 0 and its name
  // ends in 0.
  EXPECT_EQ(PartOf<types::VirtualFloppyDeviceBackingInfo>(Part(floppy).Backing)->DeviceName,
            "floppy-0");
  l.InsertImg(floppy, "[ds1] a.flp");
  EXPECT_EQ(PartOf<types::VirtualFloppyImageBackingInfo>(Part(floppy).Backing)->FileName,
            "[ds1] a.flp");
  l.EjectImg(floppy);
  EXPECT_NE(PartOf<types::VirtualFloppyDeviceBackingInfo>(Part(floppy).Backing), nullptr);

  auto [port, perr] = l.CreateSerialPort();
  ASSERT_FALSE(perr);
  EXPECT_TRUE(PartOf<types::VirtualSerialPort>(port)->YieldOnPoll);
  // Serial ports are created without connection state, in contrast to the two drives above.
  EXPECT_FALSE(Part(port).Connectable);
  const auto* uri = PartOf<types::VirtualSerialPortURIBackingInfo>(Part(port).Backing);
  EXPECT_EQ(uri->Direction, "client");
  EXPECT_EQ(uri->ServiceURI, "localhost:0");
  l.ConnectSerialPort(port, "telnet://:33233", false, "telnets://proxy:443");
  // The backing was replaced, so the pointer must be fetched again; the old one referred to a
  // record the port no longer holds.
  uri = PartOf<types::VirtualSerialPortURIBackingInfo>(Part(port).Backing);
  EXPECT_EQ(uri->Direction, "server");
  EXPECT_EQ(uri->ServiceURI, "telnet://:33233");
  EXPECT_EQ(uri->ProxyURI, "telnets://proxy:443");
  // The leading bracket alone decides for a file backing, even though the port was a network
  // service before.
  l.ConnectSerialPort(port, "[ds1] vm/console.log", true, "");
  EXPECT_EQ(PartOf<types::VirtualSerialPortFileBackingInfo>(Part(port).Backing)->FileName,
            "[ds1] vm/console.log");
  // The default URI backing returns, replacing the file backing entirely.
  l.DisconnectSerialPort(port);
  EXPECT_EQ(PartOf<types::VirtualSerialPortURIBackingInfo>(Part(port).Backing)->ServiceURI,
            "localhost:0");

  const VirtualDeviceList none;
  EXPECT_EQ(none.CreateFloppy().err.Text(), "no available SIO controller");
  EXPECT_EQ(none.CreateSerialPort().err.Text(), "no available SIO controller");
}

TEST(VirtualDeviceList, FindDrives) {
  VirtualDeviceList l = Machine();
  // The usual machine has no floppy drive, so one is added here. It still has no serial port,
  // which the last serial port case below relies on.
  l.push_back(Make<types::VirtualFloppy>([](auto& d) { d.Key = 8000; }));
  EXPECT_EQ(Part(l.FindCdrom("").value).Key, 3000);
  EXPECT_EQ(Part(l.FindCdrom("cdrom-3000").value).Key, 3000);
  EXPECT_EQ(Part(l.FindFloppy("").value).Key, 8000);
  // Three failures are told apart: no device of that name, a device of another kind, and, for the
  // empty name, no drive of the kind at all.
  const struct {
    base::Error err;
    const char* text;
  } failures[] = {
      {l.FindCdrom("nosuch").err, "device 'nosuch' not found"},
      {l.FindCdrom("floppy-8000").err, "floppy-8000 is not a cdrom device"},
      {l.FindFloppy("cdrom-3000").err, "cdrom-3000 is not a floppy device"},
      {l.FindSerialPort("cdrom-3000").err, "cdrom-3000 is not a serial port device"},
      {l.FindSerialPort("").err, "no serial port device found"},
      {VirtualDeviceList{}.FindCdrom("").err, "no cdrom device found"},
      {VirtualDeviceList{}.FindFloppy("").err, "no floppy device found"},
  };
  for (const auto& f : failures) EXPECT_EQ(f.err.Text(), f.text);
}

TEST(VirtualDeviceList, SelectByBackingInfo) {
  VirtualDeviceList l = Machine();
  l.push_back(Make<types::VirtualCdrom>([](auto& d) {
    d.Key = 3001;
    d.Backing = Backing<types::VirtualCdromIsoBackingInfo>("[ds1] iso/b.iso");
  }));
  // This drive has no backing, so no selection below may include it.
  l.push_back(Make<types::VirtualCdrom>([](auto& d) { d.Key = 3002; }));
  // The empty reference names the ISO kind only, so both ISO drives match whatever their files;
  // the drive without a backing does not.
  const auto isos = l.SelectByBackingInfo(
      KindOf<types::VirtualCdromIsoBackingInfo, types::BaseVirtualDeviceBackingInfo>());
  ASSERT_EQ(isos.size(), 2u);
  const auto one =
      l.SelectByBackingInfo(Backing<types::VirtualCdromIsoBackingInfo>("[ds1] iso/b.iso"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(Part(one[0]).Key, 3001);
  // The kind must be exactly the same: a file backing of the base kind matches nothing.
  EXPECT_TRUE(l.SelectByBackingInfo(Backing<types::VirtualDeviceFileBackingInfo>("[ds1] iso/b.iso"))
                  .empty());
  EXPECT_EQ(l.SelectByBackingInfo(Backing<types::VirtualDiskFlatVer2BackingInfo>("[ds1] vm/a.qdsk"))
                .size(),
            1u);

  // Child disks match by their parents' files.
  const Device child = l.ChildDisk(l[4]);
  const VirtualDeviceList children = {child};
  auto parent = std::make_shared<types::VirtualDiskFlatVer2BackingInfo>();
  parent->FileName = "[ds1] vm/a.qdsk";
  auto other = std::make_shared<types::VirtualDiskFlatVer2BackingInfo>();
  // The file name differs from the child's "[ds1]" on purpose: the match can only come from the
  // parents, whose files are both "[ds1] vm/a.qdsk".
  other->FileName = "[ds2]";
  other->Parent = parent;
  EXPECT_EQ(
      children.SelectByBackingInfo(types::Held<types::BaseVirtualDeviceBackingInfo>(other)).size(),
      1u);

  auto dvs = std::make_shared<types::VirtualEthernetCardDistributedVirtualPortBackingInfo>();
  dvs->Port.SwitchUuid = "sw";
  dvs->Port.PortgroupKey = "pg-1";
  const VirtualDeviceList cards = {Make<types::VirtualE1000>([&](auto& c) {
    // The card gets its own copy with a port key added. The match must still succeed, since only
    // the switch and the port group count, and the later change to `dvs` does not reach the card.
    auto own = std::make_shared<types::VirtualEthernetCardDistributedVirtualPortBackingInfo>(*dvs);
    own->Port.PortKey = "17";
    c.Backing = types::Held<types::BaseVirtualDeviceBackingInfo>(own);
  })};
  EXPECT_EQ(cards.SelectByBackingInfo(types::Held<types::BaseVirtualDeviceBackingInfo>(dvs)).size(),
            1u);
  // With the port group changed and the switch left the same, the card must no longer match: both
  // have to agree.
  dvs->Port.PortgroupKey = "pg-2";
  EXPECT_TRUE(
      cards.SelectByBackingInfo(types::Held<types::BaseVirtualDeviceBackingInfo>(dvs)).empty());
}

TEST(VirtualDeviceList, BootOrderBothWays) {
  const VirtualDeviceList l = Machine();
  const std::vector<BootableDevice> dash = l.BootOrder({"-"});
  ASSERT_EQ(dash.size(), 1u);
  // "-" gives a record of the base kind, which designates no particular device.
  EXPECT_EQ(TypeNameOf(dash[0]), "VirtualMachineBootOptionsBootableDevice");
  EXPECT_TRUE(l.BootOrder({"nosuch"}).empty());

  // Types and names may be mixed. One CD-ROM drive, one disk by name and two cards make four
  // records, in the order asked for.
  const std::vector<BootableDevice> order = l.BootOrder({"cdrom", "disk-1000-0", "ethernet"});
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(TypeNameOf(order[0]), "VirtualMachineBootOptionsBootableCdromDevice");
  EXPECT_EQ(PartOf<types::VirtualMachineBootOptionsBootableDiskDevice>(order[1])->DeviceKey, 2000);
  EXPECT_EQ(TypeNameOf(order[2]), "VirtualMachineBootOptionsBootableEthernetDevice");
  EXPECT_EQ(TypeNameOf(order[3]), "VirtualMachineBootOptionsBootableEthernetDevice");

  const VirtualDeviceList selected = l.SelectBootOrder(order);
  // The cards are matched by key, so each of the two records selects only its own card; matching
  // by kind alone would give six devices.
  ASSERT_EQ(selected.size(), 4u);
  EXPECT_EQ(l.Name(selected[0]), "cdrom-3000");
  EXPECT_EQ(l.Name(selected[1]), "disk-1000-0");
  EXPECT_EQ(l.Name(selected[2]), l.Name(l[5]));
  EXPECT_EQ(l.Name(selected[3]), l.Name(l[6]));
}

TEST(VirtualDeviceList, ConfigSpecOperations) {
  const VirtualDeviceList machine = Machine();
  // Capacity 0 is kept for this disk, which makes adding it an attachment of an existing file,
  // without a file operation.
  const Device disk = machine.CreateDisk(machine[3], {"Datastore", "datastore-1"}, "new");
  const Device big = machine.CreateDisk(machine[3], {"Datastore", "datastore-1"}, "big");
  const_cast<types::VirtualDisk*>(PartOf<types::VirtualDisk>(big))->CapacityInKB = 1024;
  const Device child = machine.ChildDisk(machine[4]);
  // The capacity is set to 0 so that only the parent backing can explain why this disk is created
  // and not attached.
  const_cast<types::VirtualDisk*>(PartOf<types::VirtualDisk>(child))->CapacityInKB = 0;
  const VirtualDeviceList l = {disk, big, child, machine[1]};

  const struct {
    const char* op;
    // One entry for each device of `l`, in list order; the empty text means no file operation, as
    // for the CD-ROM drive in every case.
    std::vector<std::string> file_ops;
  } cases[] = {
      {"add", {"", "create", "create", ""}},
      {"edit", {"replace", "replace", "replace", ""}},
      {"remove", {"destroy", "destroy", "destroy", ""}},
  };
  for (const auto& c : cases) {
    auto [specs, err] = l.ConfigSpec(c.op);
    ASSERT_FALSE(err);
    ASSERT_EQ(specs.size(), l.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
      EXPECT_EQ(specs[i].Operation, c.op);
      EXPECT_EQ(specs[i].FileOperation, c.file_ops[i]) << c.op << " " << i;
      // The change refers to the device's own record, so edits made to the device afterwards show
      // in the change as well.
      EXPECT_EQ(specs[i].Device.value(), l[i].value());
    }
  }
  // An unknown operation fails as a whole and gives no partial list of changes.
  auto [none, err] = l.ConfigSpec("x");
  EXPECT_EQ(err.Text(), "unknown op");
  EXPECT_TRUE(none.empty());
  // An empty list is no error; it just yields no changes.
  EXPECT_TRUE(VirtualDeviceList{}.ConfigSpec("add").value.empty());
}

}  // namespace
}  // namespace peldor::torvane::object
