// The changed-block query of a machine's disk against the stand-in management server: the
// offset checks, the change id found in the base snapshot, and the request sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/background.h"
#include "testing/mgmt_server.h"
#include "torvane/object/stand_in_test_fixture.h"
#include "torvane/object/virtual_machine.h"

namespace peldor::torvane::object {
namespace {

using ::testing::HasSubstr;
using testing::MgmtValue;
using ::testing::Not;
using ::testing::StartsWith;

using peldor::testing::kCtx;

// SetUp gives snapshot-1 its hardware; snapshot-2 is only named in a request, so it needs no
// properties of its own.
const types::ManagedObjectReference kBase{"VirtualMachineSnapshot", "snapshot-1"};
const types::ManagedObjectReference kCurrent{"VirtualMachineSnapshot", "snapshot-2"};

// A disk device of the snapshot's hardware with `backing_xml` as its backing.
std::string SnapshotDisk(int key, const std::string& backing_xml) {
  // The key and the backing are the parts that matter to the query. An empty backing_xml gives a
  // disk with no backing element at all.
  return R"(<device xsi:type="VirtualDisk"><key>)" + std::to_string(key) + "</key>" + backing_xml +
         "<capacityInKB>1</capacityInKB></device>";
}

std::string FlatBacking(const std::string& change_id) {
  std::string xml = R"(<backing xsi:type="VirtualDiskFlatVer2BackingInfo"><fileName>)"
                    "[ds1] vm-1/disk.qdsk</fileName><diskMode>persistent</diskMode>";
  // An empty id leaves the element out instead of writing an empty one, as for a disk whose
  // changes are not tracked.
  if (!change_id.empty()) xml += "<changeId>" + change_id + "</changeId>";
  return xml + "</backing>";
}

types::VirtualDisk TrackedDisk(int key) {
  types::VirtualDisk disk;
  disk.Key = key;
  disk.CapacityInKB = 1;
  // The query compares offsets with the capacity in bytes, so this field sets the limit: 1 KB is
  // 1024 bytes, or 0x400.
  disk.CapacityInBytes = 1024;
  return disk;
}

class DiskChangesTest : public StandInTest {
 protected:
  void SetUp() override {
    // One disk for each outcome of the change id search: 2000 has an id, 2001 has a flat backing
    // without one, 2002 has a backing kind that lacks the field, and 2003 has no backing.
    server_.Inventory().Set(
        {"VirtualMachineSnapshot", "snapshot-1"}, "config.hardware",
        MgmtValue::Raw("VirtualHardware",
                       "<numCPU>1</numCPU><memoryMB>512</memoryMB>" +
                           SnapshotDisk(2000, FlatBacking("52 aa/7")) +
                           SnapshotDisk(2001, FlatBacking("")) +
                           SnapshotDisk(2002, R"(<backing xsi:type="VirtualDeviceFileBackingInfo">)"
                                              "<fileName>[ds1] vm-1/raw.img</fileName></backing>") +
                           SnapshotDisk(2003, "")));
    StandInTest::SetUp();
  }

  VirtualMachine Vm() const { return NewVirtualMachine(client_, {"VirtualMachine", "vm-1"}); }
  std::size_t Requests() const { return server_.Requests().size(); }
};

TEST_F(DiskChangesTest, OffsetsAtAndBeyondTheEndAskNothing) {
  // The count is taken before both calls, so the comparison at the end covers them together and
  // would catch even a property read.
  const std::size_t before = Requests();
  auto [beyond, err] = Vm().QueryChangedDiskAreas(kCtx, kBase, nullptr, TrackedDisk(2000), 1025);
  EXPECT_EQ(err.Text(), "offset is greater than the disk size (0x401 and 0x400)");

  // Offset 1024 equals the capacity, which is a valid end position and not an error: the result
  // starts there with length 0.
  auto [at_end, end_err] =
      Vm().QueryChangedDiskAreas(kCtx, kBase, nullptr, TrackedDisk(2000), 1024);
  ASSERT_FALSE(end_err) << end_err.Text();
  EXPECT_EQ(at_end.StartOffset, 1024);
  EXPECT_EQ(at_end.Length, 0);
  EXPECT_TRUE(at_end.ChangedArea.empty());
  EXPECT_EQ(Requests(), before);
}

TEST_F(DiskChangesTest, AsksWithTheSnapshotsChangeId) {
  // The numbers describe an answer starting at 512 with length 512 and two changed areas, 128
  // bytes at 512 and 64 bytes at 768.
  server_.Machines().SetDiskChanges({"VirtualMachine", "vm-1"}, 2000,
                                    {512, 512, {{512, 128}, {768, 64}}});
  auto [changes, err] = Vm().QueryChangedDiskAreas(kCtx, kBase, nullptr, TrackedDisk(2000), 512);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(changes.StartOffset, 512);
  EXPECT_EQ(changes.Length, 512);
  ASSERT_EQ(changes.ChangedArea.size(), 2u);
  EXPECT_EQ(changes.ChangedArea[1].Start, 768);
  EXPECT_EQ(changes.ChangedArea[1].Length, 64);
  // The id "52 aa/7" is given only in the hardware of snapshot-1, so finding it in the request
  // shows that it was read from the base snapshot. The long match also fixes the order of the
  // elements.
  std::string body = server_.Requests("QueryChangedDiskAreas").back().body;
  EXPECT_THAT(body, HasSubstr(R"(<_this type="VirtualMachine">vm-1</_this><deviceKey>2000)"
                              "</deviceKey><startOffset>512</startOffset>"
                              "<changeId>52 aa/7</changeId>"));
  // The current snapshot was passed as null, so its element must be absent, not empty.
  EXPECT_THAT(body, Not(HasSubstr("<snapshot")));
  EXPECT_THAT(server_.Requests("RetrieveProperties").back().body,
              HasSubstr("<pathSet>config.hardware</pathSet>"));

  // With a current snapshot given, its reference is sent ahead of the device key. Offset 0 is the
  // lowest start and goes through the same path.
  ASSERT_FALSE(Vm().QueryChangedDiskAreas(kCtx, kBase, &kCurrent, TrackedDisk(2000), 0).err);
  body = server_.Requests("QueryChangedDiskAreas").back().body;
  EXPECT_THAT(body, HasSubstr(R"(<snapshot type="VirtualMachineSnapshot">snapshot-2</snapshot>)"
                              "<deviceKey>2000</deviceKey>"));
}

TEST_F(DiskChangesTest, DisksWithoutChangeTracking) {
  // Disk 2009 is not in the snapshot's hardware. The search then ends without an id and gives the
  // same message as disk 2001, whose id is empty.
  const struct {
    int key;
    const char* error;
  } cases[] = {
      {2001, "change tracking is not enabled on disk 2001"},
      {2002, "disk 2002 has backing info without .ChangeId: VirtualDeviceFileBackingInfo"},
      {2003, "disk 2003 has backing info without .ChangeId: none"},
      {2009, "change tracking is not enabled on disk 2009"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Vm().QueryChangedDiskAreas(kCtx, kBase, nullptr, TrackedDisk(c.key), 0).err.Text(),
              c.error);
  }
  // Each row failed after reading the hardware but before the query itself was sent.
  EXPECT_TRUE(server_.Requests("QueryChangedDiskAreas").empty());

  // The hardware of snapshot-9 was never set, so the property read fails. Only the start of the
  // text is compared because the rest is the cause reported by that read.
  const types::ManagedObjectReference unknown{"VirtualMachineSnapshot", "snapshot-9"};
  EXPECT_THAT(Vm().QueryChangedDiskAreas(kCtx, unknown, nullptr, TrackedDisk(2000), 0).err.Text(),
              StartsWith("failed to fetch config.hardware of snapshot "
                         "VirtualMachineSnapshot:snapshot-9: "));
}

}  // namespace
}  // namespace peldor::torvane::object
