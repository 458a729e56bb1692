// The base every wrapper shares: its text forms, the object's name as the server reports it, and
// the operations every kind offers, against the stand-in management server.
#include "torvane/object/common.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/background.h"
#include "testing/mgmt_replies.h"
#include "testing/mgmt_server.h"
#include "torvane/object/host_system.h"
#include "torvane/property/stand_in_test_util.h"

namespace peldor::torvane::object {
namespace {

using ::testing::HasSubstr;
using testing::MgmtValue;

using peldor::testing::kCtx;

TEST(CommonText, StringAndName) {
  // A null client is enough here, since String and Name use only the reference and the path.
  HostSystem host(nullptr, {"HostSystem", "host-12"});
  EXPECT_EQ(host.String(), "HostSystem:host-12");
  host.SetInventoryPath("/dc1/host/h1");
  EXPECT_EQ(host.String(), "HostSystem:host-12 @ /dc1/host/h1");

  // The rows cover no path, slashes only, trailing slashes, a plain path, a name without any slash
  // and doubled slashes inside and at the end.
  const struct {
    const char* path;
    const char* name;
  } names[] = {
      {"", ""},       {"///", "/"},           {"/dc1/vm/", "vm"}, {"/dc1/host/h1", "h1"},
      {"ds1", "ds1"}, {"/dc1//ds2//", "ds2"},
  };
  for (const auto& c : names) {
    host.SetInventoryPath(c.path);
    EXPECT_EQ(host.Name(), c.name) << "path " << c.path;
  }
}

// Members are destroyed in reverse order, so the client declared last is released before the
// server it talks to.
class CommonTest : public ::testing::Test {
 protected:
  void SetUp() override { client_ = property::LoggedInClient(server_); }

  testing::MgmtServer server_;
  std::shared_ptr<dal25::Client> client_;
};

TEST_F(CommonTest, ObjectNameReadsTheNameNow) {
  const testing::MgmtRef kHost{"HostSystem", "host-12"};
  HostSystem host(client_, {"HostSystem", "host-12"});

  // An object whose contents carry no property: no name, no error.
  server_.Inventory().Set(kHost, "summary", MgmtValue::Raw("HostListSummary", ""));
  // The "summary" set above gives the host an entry without a "name", so the empty result comes
  // from finding no property rather than from an error.
  auto [none, none_err] = host.ObjectName(kCtx);
  EXPECT_FALSE(none_err) << none_err.Text();
  EXPECT_EQ(none, "");
  EXPECT_THAT(server_.Requests("RetrieveProperties").back().body,
              HasSubstr("<pathSet>name</pathSet>"));

  // The same wrapper is asked again after the server's value changes, which shows that the earlier
  // empty answer was not kept.
  server_.Inventory().Set(kHost, "name", MgmtValue::Text("esx-12.example.test"));
  auto [name, err] = host.ObjectName(kCtx);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(name, "esx-12.example.test");

  // An integer fails ObjectName's type check, and the error must name the object by its reference.
  server_.Inventory().Set(kHost, "name", MgmtValue::Int(7));
  auto [number, number_err] = host.ObjectName(kCtx);
  ASSERT_TRUE(number_err);
  EXPECT_EQ(number, "");
  EXPECT_THAT(number_err.Text(), HasSubstr("HostSystem:host-12"));

  // With a fault as the reply, the read itself fails and ObjectName returns before looking at
  // contents.
  server_.Inject("RetrieveProperties", testing::MgmtServer::NotAuthenticatedFault());
  EXPECT_TRUE(host.ObjectName(kCtx).err);
}

TEST_F(CommonTest, OperationsEveryKindOffers) {
  HostSystem host(client_, {"HostSystem", "host-12"});
  // The path is set so that the check on the task's empty InventoryPath below proves it is not
  // inherited.
  host.SetInventoryPath("/dc1/host/h1");

  auto [renamed, err] = host.Rename(kCtx, "x");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_THAT(server_.Requests("Rename_Task").back().body,
              HasSubstr(R"(<_this type="HostSystem">host-12</_this><newName>x</newName>)"));
  EXPECT_EQ(renamed.Reference().Type, "Task");
  EXPECT_EQ(renamed.Client(), client_);
  EXPECT_EQ(renamed.InventoryPath, "");
  // Rename returns once the task is accepted; waiting yields its final info, whose entity must be
  // the host that was renamed.
  auto [info, wait_err] = renamed.WaitForResult(kCtx);
  ASSERT_FALSE(wait_err) << wait_err.Text();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->State.value, "success");
  ASSERT_TRUE(info->Entity.has_value());
  EXPECT_EQ(info->Entity->Value, "host-12");

  auto [destroyed, destroy_err] = host.Destroy(kCtx);
  ASSERT_FALSE(destroy_err) << destroy_err.Text();
  // Each operation hands back the task of its own call, so the two references must differ.
  EXPECT_NE(destroyed.Reference(), renamed.Reference());
  EXPECT_THAT(server_.Requests("Destroy_Task").back().body,
              HasSubstr(R"(<Destroy_Task xmlns="urn:dal25"><_this type="HostSystem">host-12)"));

  server_.Inject("setCustomValue",
                 testing::MgmtOk("<setCustomValueResponse xmlns=\"urn:dal25\"/>"));
  // The ampersand in the value must arrive escaped as &amp; or the request would not be
  // well-formed XML.
  ASSERT_FALSE(host.SetCustomValue(kCtx, "owner", "ops & test"));
  EXPECT_THAT(server_.Requests("setCustomValue").back().body,
              HasSubstr("<key>owner</key><value>ops &amp; test</value>"));

  // A failure of the server reaches the caller unchanged, with no task.
  server_.Inject("Rename_Task", testing::MgmtFault("Name already in use", "InvalidArgument"));
  auto [none, fault] = host.Rename(kCtx, "y");
  ASSERT_TRUE(fault);
  EXPECT_THAT(fault.Text(), HasSubstr("Name already in use"));
  // Next to an error the task is only a placeholder with an empty reference, so callers must check
  // the error first.
  EXPECT_EQ(none.Reference().Value, "");
}

}  // namespace
}  // namespace peldor::torvane::object
