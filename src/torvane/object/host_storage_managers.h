// The wrappers of a host's storage, datastore-system, DURV and DURV-internal managers, as the
// host's configuration manager hands them out (empty inventory path). Each operation sends one
// request of the API method it names on the manager's reference; the few that do more say so.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "torvane/dal25/types/host_storage.h"
#include "torvane/object/common.h"
#include "torvane/object/datastore.h"

namespace peldor::torvane::object {

struct HostStorageSystem : Common {
  using Common::Common;

  // RetrieveDiskPartitionInfo for the one device: the first partition info of the answer, or
  // "no partition info" when it holds none.
  base::Result<types::HostDiskPartitionInfo> RetrieveDiskPartitionInfo(
      const base::Context& ctx, const std::string& devicePath) const;
  // ComputeDiskPartitionInfo, without a partition format.
  base::Result<types::HostDiskPartitionInfo> ComputeDiskPartitionInfo(
      const base::Context& ctx, const std::string& devicePath,
      const types::HostDiskPartitionLayout& layout) const;
  // UpdateDiskPartitions.
  base::Error UpdateDiskPartitionInfo(const base::Context& ctx, const std::string& devicePath,
                                      const types::HostDiskPartitionSpec& spec) const;
  base::Error RescanAllHba(const base::Context& ctx) const;
  // RefreshStorageSystem.
  base::Error Refresh(const base::Context& ctx) const;
  base::Error RescanKelfs(const base::Context& ctx) const;
  base::Result<Task> MarkAsSsd(const base::Context& ctx, const std::string& uuid) const;
  base::Result<Task> MarkAsNonSsd(const base::Context& ctx, const std::string& uuid) const;
  base::Result<Task> MarkAsLocal(const base::Context& ctx, const std::string& uuid) const;
  base::Result<Task> MarkAsNonLocal(const base::Context& ctx, const std::string& uuid) const;
  base::Error AttachScsiLun(const base::Context& ctx, const std::string& uuid) const;
  // QueryUnresolvedKelfsVolume.
  base::Result<std::vector<types::HostUnresolvedKelfsVolume>> QueryUnresolvedKelfsVolumes(
      const base::Context& ctx) const;
  base::Error UnmountKelfsVolume(const base::Context& ctx, const std::string& uuid) const;
};

struct HostDatastoreSystem : Common {
  using Common::Common;

  // The new datastore, on this manager's client with no inventory or datacenter path.
  base::Result<Datastore> CreateLocalDatastore(const base::Context& ctx, const std::string& name,
                                               const std::string& path) const;
  base::Result<Datastore> CreateNasDatastore(const base::Context& ctx,
                                             const types::HostNasVolumeSpec& spec) const;
  base::Result<Datastore> CreateKelfsDatastore(const base::Context& ctx,
                                               const types::KelfsDatastoreCreateSpec& spec) const;
  // RemoveDatastore.
  base::Error Remove(const base::Context& ctx, const Datastore& ds) const;
  // Without a datastore: the disks a new datastore may use.
  base::Result<std::vector<types::HostScsiDisk>> QueryAvailableDisksForKelfs(
      const base::Context& ctx) const;
  // Without a major version: the server's choice.
  base::Result<std::vector<types::KelfsDatastoreOption>> QueryKelfsDatastoreCreateOptions(
      const base::Context& ctx, const std::string& devicePath) const;
  // ResignatureUnresolvedKelfsVolume_Task for the volumes whose extents are `devicePaths`.
  base::Result<Task> ResignatureUnresolvedKelfsVolumes(
      const base::Context& ctx, const std::vector<std::string>& devicePaths) const;
};

// The extended attributes of one DURV object, as GetDurvObjExtAttrs reports them in JSON.
struct DurvObjExtAttrs {
  std::string Type;
  std::string Class;
  std::string Size;
  std::string Path;
  std::string Name;

  // The object's path below the directory `dir`: Path without as many leading bytes as `dir`
  // has (they are not compared with `dir`), Name when nothing is left; a Path shorter than `dir`
  // is returned whole.
  std::string DatastorePath(const std::string& dir) const;
};
PELDOR_RECORD(DurvObjExtAttrs, "object", PELDOR_FIELD(Type, R"(json:"Object type")"),
              PELDOR_FIELD(Class, R"(json:"Object class")"),
              PELDOR_FIELD(Size, R"(json:"Object size")"),
              PELDOR_FIELD(Path, R"(json:"Object path")"),
              PELDOR_FIELD(Name, R"(json:"User friendly name")"))

struct HostDurvInternalSystem : Common {
  using Common::Common;

  // The limit is always sent; a version of 0 is not.
  base::Result<std::vector<std::string>> QueryDurvObjectUuidsByFilter(
      const base::Context& ctx, const std::vector<std::string>& uuids, std::int32_t limit,
      std::int32_t version) const;
  // The attributes of each object by its UUID. The server answers one JSON text; when it does
  // not decode, the error comes with the map as far as decoding filled it.
  base::Result<std::map<std::string, DurvObjExtAttrs>> GetDurvObjExtAttrs(
      const base::Context& ctx, const std::vector<std::string>& uuids) const;
  // `force` is sent as given, absent included.
  base::Result<std::vector<types::HostDurvInternalSystemDeleteDurvObjectsResult>> DeleteDurvObjects(
      const base::Context& ctx, const std::vector<std::string>& uuids,
      std::optional<bool> force) const;
};

struct HostDurvSystem : Common {
  using Common::Common;

  // UpdateDurv_Task.
  base::Result<Task> Update(const base::Context& ctx,
                            const types::DurvHostConfigInfo& config) const;

  // Rewrites the configuration's port list: every port but `device`, in order, then, when
  // `enable`, `device` at the end without IP configuration (a configuration without network part
  // starts from an empty list). Returns once the update task has ended, with its error. Nothing
  // holds the configuration between the read and the update: a change another client makes
  // meanwhile is overwritten.
  base::Error updateVnic(const base::Context& ctx, const std::string& device, bool enable) const;
};

inline constexpr auto NewHostStorageSystem = &New<HostStorageSystem>;
inline constexpr auto NewHostDatastoreSystem = &New<HostDatastoreSystem>;
inline constexpr auto NewHostDurvSystem = &New<HostDurvSystem>;
inline constexpr auto NewHostDurvInternalSystem = &New<HostDurvInternalSystem>;

}  // namespace peldor::torvane::object
