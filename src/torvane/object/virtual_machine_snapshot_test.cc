// Finding a machine's snapshots by name, reference value and path, and the operations sent on
// the snapshot found, against the stand-in management server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/background.h"
#include "testing/mgmt_server.h"
#include "torvane/object/stand_in_test_fixture.h"
#include "torvane/object/virtual_machine.h"

namespace peldor::torvane::object {
namespace {

using ::testing::HasSubstr;
using testing::MgmtRef;
using testing::MgmtSnapshot;
using ::testing::Not;

using peldor::testing::kCtx;

// The tree repeats the name "s" on purpose: the root and its child share it, so the name alone is
// ambiguous while the path and the reference values are not.
class SnapshotTest : public StandInTest {
 protected:
  void SetUp() override {
    // Root "s" (snapshot-1) with a child "s" (snapshot-2), and a second root "t" (snapshot-3).
    server_.Inventory().Set(
        kMachine, "snapshot",
        testing::MgmtSnapshotInfo(
            kMachine, {{"snapshot-1", "s", {{"snapshot-2", "s"}}}, {"snapshot-3", "t"}}));
    StandInTest::SetUp();
  }

  VirtualMachine Vm(const char* id = "vm-1") const {
    return NewVirtualMachine(client_, {"VirtualMachine", id});
  }

  // As a member with an initializer it is set when the fixture is constructed, so SetUp can
  // already use it.
  const MgmtRef kMachine{"VirtualMachine", "vm-1"};
};

TEST_F(SnapshotTest, FindByNameValueOrPath) {
  // Names are matched exactly against the collected keys. The child's path key is "s/s", so
  // "s//./s" is not found although it would clean to the same path. The last row shows that quotes
  // inside a name are escaped in the message.
  const struct {
    const char* name;
    const char* want;  // the snapshot found
    const char* error;
  } cases[] = {
      {"s", "", "\"s\" resolves to 2 snapshots"},
      {"s/s", "snapshot-2", ""},
      {"s//./s", "", "snapshot \"s//./s\" not found"},
      {"t", "snapshot-3", ""},
      {"snapshot-1", "snapshot-1", ""},
      {"snapshot-2", "snapshot-2", ""},
      {"x", "", "snapshot \"x\" not found"},
      {"say \"hi\"", "", R"(snapshot "say \"hi\"" not found)"},
  };
  for (const auto& c : cases) {
    auto [found, err] = Vm().FindSnapshot(kCtx, c.name);
    // A row with an error text expects a failure and has no snapshot to compare; an empty text
    // means that the search must succeed.
    if (*c.error != '\0') {
      EXPECT_EQ(err.Text(), c.error) << c.name;
      continue;
    }
    ASSERT_FALSE(err) << c.name << ": " << err.Text();
    EXPECT_EQ(found, (types::ManagedObjectReference{"VirtualMachineSnapshot", c.want})) << c.name;
  }
}

TEST_F(SnapshotTest, MachinesWithoutSnapshots) {
  // Setting just the name makes vm-2 known to the server, so the read succeeds and the snapshot
  // property is simply unset.
  server_.Inventory().Set({"VirtualMachine", "vm-2"}, "name", testing::MgmtValue::Text("vm2"));
  EXPECT_EQ(Vm("vm-2").FindSnapshot(kCtx, "s").err.Text(), "no snapshots for this VM")
      << "no snapshot information";
  server_.Inventory().Set({"VirtualMachine", "vm-3"}, "snapshot",
                          testing::MgmtSnapshotInfo({"VirtualMachine", "vm-3"}, {}));
  EXPECT_EQ(Vm("vm-3").FindSnapshot(kCtx, "s").err.Text(), "no snapshots for this VM")
      << "an empty root list";
  // The operation looks up its snapshot first and passes that error on, so no revert request is
  // sent.
  EXPECT_EQ(Vm("vm-3").RevertToSnapshot(kCtx, "s", true).err.Text(), "no snapshots for this VM");
  EXPECT_TRUE(server_.Requests("RevertToSnapshot_Task").empty());
}

TEST_F(SnapshotTest, OperationsGoToTheSnapshot) {
  auto [reverted, revert_err] = Vm().RevertToSnapshot(kCtx, "t", false);
  ASSERT_FALSE(revert_err) << revert_err.Text();
  // The caller gets the task and waits for it itself; a false error here means that it finished
  // well.
  EXPECT_FALSE(reverted.Wait(kCtx));
  std::string body = server_.Requests("RevertToSnapshot_Task").back().body;
  // The request is addressed to the snapshot's reference, not to the machine the method was called
  // on.
  EXPECT_THAT(body, HasSubstr(R"(<_this type="VirtualMachineSnapshot">snapshot-3</_this>)"
                              "<suppressPowerOn>false</suppressPowerOn>"));
  EXPECT_THAT(body, Not(HasSubstr("<host")));

  // The path picks the child, snapshot-2, which the name "s" could not do.
  ASSERT_FALSE(Vm().RemoveSnapshot(kCtx, "s/s", true, std::nullopt).err);
  body = server_.Requests("RemoveSnapshot_Task").back().body;
  EXPECT_THAT(body, HasSubstr(R"(<_this type="VirtualMachineSnapshot">snapshot-2</_this>)"
                              "<removeChildren>true</removeChildren>"));
  // An unset consolidate is left out of the request, while a set one is written, as the next call
  // shows.
  EXPECT_THAT(body, Not(HasSubstr("consolidate")));
  ASSERT_FALSE(Vm().RemoveSnapshot(kCtx, "snapshot-1", false, true).err);
  EXPECT_THAT(server_.Requests("RemoveSnapshot_Task").back().body,
              HasSubstr("<removeChildren>false</removeChildren><consolidate>true</consolidate>"));

  EXPECT_EQ(Vm().RemoveSnapshot(kCtx, "s", false, std::nullopt).err.Text(),
            "\"s\" resolves to 2 snapshots");
  // The two removals above are the only ones sent; the ambiguous name stopped the third before its
  // request.
  EXPECT_EQ(server_.Requests("RemoveSnapshot_Task").size(), 2u);
}

}  // namespace
}  // namespace peldor::torvane::object
