// A host's storage, datastore-system and DURV-internal managers against the stand-in management
// server: partition queries, DURV object lookups and attributes, new datastores and the requests
// of the plain operations.
#include "torvane/object/host_storage_managers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/background.h"
#include "testing/mgmt_replies.h"
#include "torvane/object/stand_in_test_fixture.h"

namespace peldor::torvane::object {
namespace {

using peldor::testing::kCtx;
using ::testing::HasSubstr;
using ::testing::Not;

class HostStorageManagersTest : public StandInTest {
 protected:
  HostStorageSystem Storage() const {
    return NewHostStorageSystem(client_, {"HostStorageSystem", "storageSystem-1"});
  }
  HostDatastoreSystem Datastores() const {
    return NewHostDatastoreSystem(client_, {"HostDatastoreSystem", "datastoreSystem-1"});
  }
  HostDurvInternalSystem Durv() const {
    return NewHostDurvInternalSystem(client_, {"HostDurvInternalSystem", "ds:durv-1"});
  }
};

TEST_F(HostStorageManagersTest, PartitionInfoIsTheFirstOfTheAnswer) {
  // This query has to come before SetPartitions below: it needs an answer that holds no partition
  // info. The wrapper turns that into an error of its own, although the server reported no fault.
  auto [none, none_err] = Storage().RetrieveDiskPartitionInfo(kCtx, "/dev/disks/naa.1");
  ASSERT_TRUE(none_err);
  EXPECT_EQ(none_err.Text(), "no partition info");
  EXPECT_THAT(LastBody("RetrieveDiskPartitionInfo"),
              HasSubstr("<devicePath>/dev/disks/naa.1</devicePath>"));

  // Two infos are set so that the choice between them shows: reading the last one would give the
  // device name "second" and fail the check below.
  server_.HostManagers().SetPartitions(
      "/dev/disks/naa.1",
      {"<deviceName>/dev/disks/naa.1</deviceName><spec><totalSectors>100</totalSectors>"
       "</spec>",
       "<deviceName>second</deviceName><spec><totalSectors>1</totalSectors></spec>"});
  auto [info, err] = Storage().RetrieveDiskPartitionInfo(kCtx, "/dev/disks/naa.1");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(info.DeviceName, "/dev/disks/naa.1");

  // The partitions are still set here, so the error can only come from the injected fault. Its
  // message has to reach the caller instead of "no partition info".
  server_.Inject("RetrieveDiskPartitionInfo", testing::MgmtFault("no such disk", "NotFound"));
  auto [failed, fault] = Storage().RetrieveDiskPartitionInfo(kCtx, "/dev/disks/naa.1");
  ASSERT_TRUE(fault);
  EXPECT_THAT(fault.Text(), HasSubstr("no such disk"));
}

TEST_F(HostStorageManagersTest, DurvObjectQuerySendsTheLimitAlwaysAndTheVersionWhenSet) {
  server_.HostManagers().SetDurvObjects({"u1", "u2", "u3"});
  auto [all, err] = Durv().QueryDurvObjectUuidsByFilter(kCtx, {}, 0, 0);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(all, (std::vector<std::string>{"u1", "u2", "u3"}));
  std::string body = LastBody("QueryDurvObjectUuidsByFilter");
  // Zero is treated differently per argument: limit 0 is written out, version 0 leaves its element
  // out, and an empty UUID list writes no element at all.
  EXPECT_THAT(body, HasSubstr("<limit>0</limit>"));
  EXPECT_THAT(body, Not(HasSubstr("<version>")));
  EXPECT_THAT(body, Not(HasSubstr("<uuids>")));

  auto [two, two_err] = Durv().QueryDurvObjectUuidsByFilter(kCtx, {"u9"}, 2, 3);
  ASSERT_FALSE(two_err) << two_err.Text();
  EXPECT_EQ(two.size(), 2u);
  body = LastBody("QueryDurvObjectUuidsByFilter");
  // One substring spans the three elements, which pins their order as well as their values.
  EXPECT_THAT(body, HasSubstr("<uuids>u9</uuids><limit>2</limit><version>3</version>"));
}

TEST_F(HostStorageManagersTest, DurvObjectAttributesDecodeFromTheirJsonText) {
  server_.HostManagers().SetDurvObjectAttributes(
      R"({"u1": {"Object type": "vdisk", "Object class": "c", "Object size": "42",)"
      R"( "Object path": "/vmfs/volumes/ds/a.vmdk", "User friendly name": "a", "other": 1}})");
  // The key "other" has no field in the record and must not make decoding fail. The size stays
  // text, "42", and is not turned into a number.
  auto [attrs, err] = Durv().GetDurvObjExtAttrs(kCtx, {"u1"});
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(attrs.size(), 1u);
  const DurvObjExtAttrs& a = attrs.at("u1");
  EXPECT_EQ(a.Type, "vdisk");
  EXPECT_EQ(a.Class, "c");
  EXPECT_EQ(a.Size, "42");
  EXPECT_EQ(a.Path, "/vmfs/volumes/ds/a.vmdk");
  EXPECT_EQ(a.Name, "a");
  EXPECT_THAT(LastBody("GetDurvObjExtAttrs"), HasSubstr("<uuids>u1</uuids>"));

  // An entry of the wrong shape: the error, and what was decoded before it.
  server_.HostManagers().SetDurvObjectAttributes(
      R"({"a1": {"Object type": "vdisk"}, "b2": {"Object size": 5}})");
  // b2 gives its size as the number 5 where the field is a string, which is the error expected
  // here. The entry a1 has to survive in the returned map, so a caller can hold an error and
  // usable entries at once. Whether b2 has an entry is left open.
  auto [partial, bad] = Durv().GetDurvObjExtAttrs(kCtx, {"a1", "b2"});
  ASSERT_TRUE(bad);
  EXPECT_THAT(bad.Text(), HasSubstr("cannot unmarshal number"));
  ASSERT_TRUE(partial.contains("a1"));
  EXPECT_EQ(partial.at("a1").Type, "vdisk");

  // Text that is no JSON at all decodes nothing.
  server_.HostManagers().SetDurvObjectAttributes("{not json");
  // The a1 decoded by the call before must not reappear: each result holds only what its own
  // answer gave.
  auto [nothing, syntax] = Durv().GetDurvObjExtAttrs(kCtx, {"a1"});
  EXPECT_TRUE(syntax);
  EXPECT_TRUE(nothing.empty());
}

TEST_F(HostStorageManagersTest, DatastorePathDropsTheDirectoryLength) {
  // The directory "xyz" counts only by its length of 3: "abcdefghij" loses "abc" and leaves
  // "defghij". "abc" loses everything, so the name "n" takes over. An empty path is shorter than
  // "xyz" and is kept whole, but whole is still empty, so it gives the name as well, while "ab" is
  // returned as it is.
  struct Case {
    const char* path;
    const char* name;
    const char* dir;
    const char* want;
  } cases[] = {
      {"abcdefghij", "n", "xyz", "defghij"},  // the dropped bytes are not compared
      {"abcdefghij", "n", "", "abcdefghij"},
      {"abc", "n", "xyz", "n"},  // nothing left
      {"", "n", "xyz", "n"},
      {"", "n", "", "n"},
      {"ab", "n", "xyz", "ab"},  // shorter than the directory: whole
  };
  for (const Case& c : cases) {
    DurvObjExtAttrs attrs;
    attrs.Path = c.path;
    attrs.Name = c.name;
    EXPECT_EQ(attrs.DatastorePath(c.dir), c.want) << c.path << " below " << c.dir;
  }
}

TEST_F(HostStorageManagersTest, NewDatastoresHaveNoInventoryPath) {
  auto [ds, err] = Datastores().CreateLocalDatastore(kCtx, "local1", "/data/local1");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(ds.String(), "Datastore:datastore-h1");
  EXPECT_EQ(ds.InventoryPath, "");
  EXPECT_EQ(ds.DatacenterPath, "");
  // The new datastore must share the manager's client, since its own later calls, such as
  // ObjectName below, run on that client.
  EXPECT_EQ(ds.Client(), client_);
  EXPECT_THAT(LastBody("CreateLocalDatastore"),
              HasSubstr("<name>local1</name><path>/data/local1</path>"));
  // The name is found although the inventory path is empty, so a caller need not set a path first.
  auto [name, name_err] = ds.ObjectName(kCtx);
  EXPECT_EQ(name, "local1");

  types::HostNasVolumeSpec nas;
  nas.RemoteHost = "nas.example";
  nas.RemotePath = "/export";
  nas.LocalPath = "nas1";
  auto [nas_ds, nas_err] = Datastores().CreateNasDatastore(kCtx, nas);
  ASSERT_FALSE(nas_err) << nas_err.Text();
  EXPECT_EQ(nas_ds.Reference().Value, "datastore-h2");

  ASSERT_FALSE(Datastores().Remove(kCtx, ds));
  // The datastore goes out as a typed reference, not by its name or path, so Remove depends on the
  // reference that the creation returned.
  EXPECT_THAT(LastBody("RemoveDatastore"),
              HasSubstr(R"(<datastore type="Datastore">datastore-h1</datastore>)"));
}

TEST_F(HostStorageManagersTest, PlainOperationRequests) {
  const HostStorageSystem storage = Storage();
  auto [task, task_err] = storage.MarkAsSsd(kCtx, "uuid-1");
  ASSERT_FALSE(task_err) << task_err.Text();
  EXPECT_EQ(task.Reference().Type, "Task");
  // A task without error from the call has only been started. Wait returns the error of its end,
  // so false means that it succeeded.
  EXPECT_FALSE(task.Wait(kCtx));
  EXPECT_THAT(LastBody("MarkAsSsd_Task"), HasSubstr("<scsiDiskUuid>uuid-1</scsiDiskUuid>"));
  // One loop can call all three because they share the signature of context and UUID to a task
  // result. A change to one signature breaks the list's common type.
  for (auto mark : {&HostStorageSystem::MarkAsNonSsd, &HostStorageSystem::MarkAsLocal,
                    &HostStorageSystem::MarkAsNonLocal}) {
    EXPECT_FALSE((storage.*mark)(kCtx, "uuid-2").err);
  }
  // Exact counts catch a mixed-up method name: if MarkAsLocal sent the request of MarkAsNonLocal,
  // the counts would be 0 and 2 instead of 1 and 1.
  EXPECT_EQ(server_.Requests("MarkAsNonSsd_Task").size(), 1u);
  EXPECT_EQ(server_.Requests("MarkAsLocal_Task").size(), 1u);
  EXPECT_EQ(server_.Requests("MarkAsNonLocal_Task").size(), 1u);

  ASSERT_FALSE(storage.RescanAllHba(kCtx));
  ASSERT_FALSE(storage.Refresh(kCtx));
  ASSERT_FALSE(storage.RescanKelfs(kCtx));
  // Refresh is the one of these three calls whose request has a different name from the method, so
  // its count is looked up under the API name.
  EXPECT_EQ(server_.Requests("RefreshStorageSystem").size(), 1u);
  ASSERT_FALSE(storage.AttachScsiLun(kCtx, "lun-1"));
  // The C++ parameter is called uuid throughout, but the element name depends on the request:
  // scsiDiskUuid for marking, lunUuid here, kelfsUuid for unmounting.
  EXPECT_THAT(LastBody("AttachScsiLun"), HasSubstr("<lunUuid>lun-1</lunUuid>"));
  ASSERT_FALSE(storage.UnmountKelfsVolume(kCtx, "vol-1"));
  EXPECT_THAT(LastBody("UnmountKelfsVolume"), HasSubstr("<kelfsUuid>vol-1</kelfsUuid>"));

  server_.Inject("ComputeDiskPartitionInfo",
                 testing::MgmtOk("<ComputeDiskPartitionInfoResponse xmlns=\"urn:dal25\"><returnval>"
                                 "<deviceName>d1</deviceName><spec/></returnval>"
                                 "</ComputeDiskPartitionInfoResponse>"));
  // The answer is injected, so this checks how the reply is decoded and what is sent, not a
  // computed layout. The default layout is enough for that.
  auto [computed, computed_err] = storage.ComputeDiskPartitionInfo(kCtx, "d1", {});
  ASSERT_FALSE(computed_err) << computed_err.Text();
  EXPECT_EQ(computed.DeviceName, "d1");
  EXPECT_THAT(LastBody("ComputeDiskPartitionInfo"), Not(HasSubstr("partitionFormat")));

  const HostDatastoreSystem datastores = Datastores();
  ASSERT_FALSE(datastores.QueryAvailableDisksForKelfs(kCtx).err);
  // The tag is left open on purpose of matching: a datastore element carries a type attribute, as
  // in the RemoveDatastore request, so searching for "<datastore>" would miss it.
  EXPECT_THAT(LastBody("QueryAvailableDisksForKelfs"), Not(HasSubstr("<datastore")));
  ASSERT_FALSE(datastores.QueryKelfsDatastoreCreateOptions(kCtx, "d1").err);
  EXPECT_THAT(LastBody("QueryKelfsDatastoreCreateOptions"), Not(HasSubstr("kelfsMajorVersion")));
  // Both devices have to land in a single resolutionSpec as repeated elements, and the answer is
  // one task for them together.
  ASSERT_FALSE(datastores.ResignatureUnresolvedKelfsVolumes(kCtx, {"d1", "d2"}).err);
  EXPECT_THAT(LastBody("ResignatureUnresolvedKelfsVolume_Task"),
              HasSubstr("<resolutionSpec><extentDevicePath>d1</extentDevicePath>"
                        "<extentDevicePath>d2</extentDevicePath></resolutionSpec>"));

  // The force flag goes as given: absent, or false.
  server_.Inject("DeleteDurvObjects",
                 testing::MgmtOk("<DeleteDurvObjectsResponse xmlns=\"urn:dal25\"><returnval>"
                                 "<uuid>u1</uuid><success>true</success></returnval>"
                                 "</DeleteDurvObjectsResponse>"));
  auto [deleted, delete_err] = Durv().DeleteDurvObjects(kCtx, {"u1"}, std::nullopt);
  ASSERT_FALSE(delete_err) << delete_err.Text();
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_TRUE(deleted[0].Success);
  EXPECT_THAT(LastBody("DeleteDurvObjects"), Not(HasSubstr("<force>")));
  ASSERT_FALSE(Durv().DeleteDurvObjects(kCtx, {"u1"}, false).err);
  // An explicit false must stay distinct from no value: here the element is written, while the
  // call with nullopt above leaves it out.
  EXPECT_THAT(LastBody("DeleteDurvObjects"), HasSubstr("<force>false</force>"));
}

}  // namespace
}  // namespace peldor::torvane::object
