/*
 * Sends storage, datastore and DURV requests for a host, nearly all through the Plain helper,
 * whose template arguments name the API method and the form of the result: nothing, a value, a
 * Task or a Datastore. Operations that return a Task have only started the work, and the caller
 * must wait on it to learn the outcome. A few members do more around the request, such as picking
 * one entry from a list, decoding JSON text or computing a path. updateVnic combines a property
 * read, an update and the wait for its task.
 */
#include "torvane/object/host_storage_managers.h"

#include <utility>

#include "base/json/decode.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/managers.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/object/plain.h"

namespace peldor::torvane::object {
namespace {

namespace methods = dal25::methods;

}  // namespace

// The API method takes a list of device paths and returns a list. This sends a list of one path
// and hands back the first entry; any further entries are dropped.
base::Result<types::HostDiskPartitionInfo> HostStorageSystem::RetrieveDiskPartitionInfo(
    const base::Context& ctx, const std::string& devicePath) const {
  auto [infos, err] = Plain<methods::RetrieveDiskPartitionInfo, AsValue, methods::Absent::kSuccess>(
      ctx, *this, std::vector<std::string>{devicePath});
  if (err) return {{}, err};
  // An empty reply becomes an error here because calling front() on an empty vector is undefined.
  if (infos.empty()) return {{}, base::Error::New("no partition info")};
  return {std::move(infos.front()), {}};
}

// The reply is a single record, so unlike the list queries this call does not pass
// Absent::kSuccess.
base::Result<types::HostDiskPartitionInfo> HostStorageSystem::ComputeDiskPartitionInfo(
    const base::Context& ctx, const std::string& devicePath,
    const types::HostDiskPartitionLayout& layout) const {
  return Plain<methods::ComputeDiskPartitionInfo, AsValue>(ctx, *this, devicePath, layout);
}

// Sent as UpdateDiskPartitions, which is the name to look for in server logs or when injecting
// faults.
base::Error HostStorageSystem::UpdateDiskPartitionInfo(
    const base::Context& ctx, const std::string& devicePath,
    const types::HostDiskPartitionSpec& spec) const {
  return Plain<methods::UpdateDiskPartitions, AsNone>(ctx, *this, devicePath, spec);
}

base::Error HostStorageSystem::RescanAllHba(const base::Context& ctx) const {
  return Plain<methods::RescanAllHba, AsNone>(ctx, *this);
}

base::Error HostStorageSystem::Refresh(const base::Context& ctx) const {
  return Plain<methods::RefreshStorageSystem, AsNone>(ctx, *this);
}

base::Error HostStorageSystem::RescanKelfs(const base::Context& ctx) const {
  return Plain<methods::RescanKelfs, AsNone>(ctx, *this);
}

// Success means that the marking task was started, not that the disk is marked yet. The same holds
// for the three operations that follow.
base::Result<Task> HostStorageSystem::MarkAsSsd(const base::Context& ctx,
                                                const std::string& uuid) const {
  return Plain<methods::MarkAsSsd_Task, AsTask>(ctx, *this, uuid);
}

base::Result<Task> HostStorageSystem::MarkAsNonSsd(const base::Context& ctx,
                                                   const std::string& uuid) const {
  return Plain<methods::MarkAsNonSsd_Task, AsTask>(ctx, *this, uuid);
}

base::Result<Task> HostStorageSystem::MarkAsLocal(const base::Context& ctx,
                                                  const std::string& uuid) const {
  return Plain<methods::MarkAsLocal_Task, AsTask>(ctx, *this, uuid);
}

base::Result<Task> HostStorageSystem::MarkAsNonLocal(const base::Context& ctx,
                                                     const std::string& uuid) const {
  return Plain<methods::MarkAsNonLocal_Task, AsTask>(ctx, *this, uuid);
}

base::Error HostStorageSystem::AttachScsiLun(const base::Context& ctx,
                                             const std::string& uuid) const {
  return Plain<methods::AttachScsiLun, AsNone>(ctx, *this, uuid);
}

base::Result<std::vector<types::HostUnresolvedKelfsVolume>>
HostStorageSystem::QueryUnresolvedKelfsVolumes(const base::Context& ctx) const {
  return Plain<methods::QueryUnresolvedKelfsVolume, AsValue, methods::Absent::kSuccess>(ctx, *this);
}

base::Error HostStorageSystem::UnmountKelfsVolume(const base::Context& ctx,
                                                  const std::string& uuid) const {
  return Plain<methods::UnmountKelfsVolume, AsNone>(ctx, *this, uuid);
}

base::Result<Datastore> HostDatastoreSystem::CreateLocalDatastore(const base::Context& ctx,
                                                                  const std::string& name,
                                                                  const std::string& path) const {
  return Plain<methods::CreateLocalDatastore, As<Datastore>>(ctx, *this, name, path);
}

base::Result<Datastore> HostDatastoreSystem::CreateNasDatastore(
    const base::Context& ctx, const types::HostNasVolumeSpec& spec) const {
  return Plain<methods::CreateNasDatastore, As<Datastore>>(ctx, *this, spec);
}

base::Result<Datastore> HostDatastoreSystem::CreateKelfsDatastore(
    const base::Context& ctx, const types::KelfsDatastoreCreateSpec& spec) const {
  return Plain<methods::CreateKelfsDatastore, As<Datastore>>(ctx, *this, spec);
}

base::Error HostDatastoreSystem::Remove(const base::Context& ctx, const Datastore& ds) const {
  return Plain<methods::RemoveDatastore, AsNone>(ctx, *this, ds);
}

base::Result<std::vector<types::HostScsiDisk>> HostDatastoreSystem::QueryAvailableDisksForKelfs(
    const base::Context& ctx) const {
  return Plain<methods::QueryAvailableDisksForKelfs, AsValue, methods::Absent::kSuccess>(ctx,
                                                                                         *this);
}

base::Result<std::vector<types::KelfsDatastoreOption>>
HostDatastoreSystem::QueryKelfsDatastoreCreateOptions(const base::Context& ctx,
                                                      const std::string& devicePath) const {
  return Plain<methods::QueryKelfsDatastoreCreateOptions, AsValue, methods::Absent::kSuccess>(
      ctx, *this, devicePath);
}

// All paths go into one spec and so into one request, and the single task returned covers them
// together.
base::Result<Task> HostDatastoreSystem::ResignatureUnresolvedKelfsVolumes(
    const base::Context& ctx, const std::vector<std::string>& devicePaths) const {
  return Plain<methods::ResignatureUnresolvedKelfsVolume_Task, AsTask>(
      ctx, *this, types::HostUnresolvedKelfsResignatureSpec{devicePaths});
}

// Only the length of dir is used, so the caller must pass a real prefix of Path, including the
// trailing slash if the result should not begin with one. With Path "/vol/ds1/vm/a.dsk" and dir
// "/vol/ds1/", nine characters are removed and "vm/a.dsk" remains. If nothing remains, as when
// Path equals dir, the result is Name.
std::string DurvObjExtAttrs::DatastorePath(const std::string& dir) const {
  std::string p = Path;
  // erase() limits the count to the string's length, so without this check a Path shorter than dir
  // would be wiped out and Name returned; with it that Path is kept whole.
  if (p.size() >= dir.size()) p.erase(0, dir.size());
  return p.empty() ? Name : p;
}

base::Result<std::vector<std::string>> HostDurvInternalSystem::QueryDurvObjectUuidsByFilter(
    const base::Context& ctx, const std::vector<std::string>& uuids, std::int32_t limit,
    std::int32_t version) const {
  return Plain<methods::QueryDurvObjectUuidsByFilter, AsValue, methods::Absent::kSuccess>(
      ctx, *this, uuids, limit, version);
}

// The reply is one string holding a JSON object, which is decoded here into the map.
base::Result<std::map<std::string, DurvObjExtAttrs>> HostDurvInternalSystem::GetDurvObjExtAttrs(
    const base::Context& ctx, const std::vector<std::string>& uuids) const {
  auto [text, err] =
      Plain<methods::GetDurvObjExtAttrs, AsValue, methods::Absent::kSuccess>(ctx, *this, uuids);
  // A failed request leaves no text worth decoding, so its error is returned in place of a
  // decoding error.
  if (err) return {{}, err};
  std::map<std::string, DurvObjExtAttrs> attrs;
  base::Error decode_err = base::json::Unmarshal(text, attrs);
  // On a decoding error the map is returned as the decoder left it, so callers must check the
  // error before using it.
  return {std::move(attrs), decode_err};
}

// An unset force is passed on as unset rather than turned into false.
base::Result<std::vector<types::HostDurvInternalSystemDeleteDurvObjectsResult>>
HostDurvInternalSystem::DeleteDurvObjects(const base::Context& ctx,
                                          const std::vector<std::string>& uuids,
                                          std::optional<bool> force) const {
  return Plain<methods::DeleteDurvObjects, AsValue, methods::Absent::kSuccess>(ctx, *this, uuids,
                                                                               force);
}

base::Result<Task> HostDurvSystem::Update(const base::Context& ctx,
                                          const types::DurvHostConfigInfo& config) const {
  return Plain<methods::UpdateDurv_Task, AsTask>(ctx, *this, config);
}

// Reads the current port list, rebuilds it and sends it back whole, because the update carries a
// full list and not a single change. With ports vmk1 and vmk2, enabling vmk1 sends vmk2, vmk1, and
// disabling it sends vmk2 alone.
base::Error HostDurvSystem::updateVnic(const base::Context& ctx, const std::string& device,
                                       bool enable) const {
  dal25::mo::HostDurvSystem durv;
  // Only the port list is requested, so the other fields of the configuration sent later are not
  // filled from the host. If the read fails, no update is sent.
  if (base::Error err = Properties(ctx, r, {"config.networkInfo.port"}, &durv)) return err;
  types::DurvHostConfigInfo config = std::move(durv.Config);
  std::vector<types::DurvHostConfigInfoNetworkInfoPortConfig> ports;
  if (config.NetworkInfo) {
    for (auto& port : config.NetworkInfo->Port) {
      // The device is left out whether it is being enabled or disabled, which keeps enabling from
      // listing it twice. The other entries are moved over in order with their address settings.
      if (port.Device != device) ports.push_back(std::move(port));
    }
  }
  // The new entry has no address settings, so enabling a device that was already listed drops the
  // ones it had.
  if (enable) ports.push_back({std::nullopt, device});
  // A host may report no network part. It has to be created before the list is assigned, since
  // dereferencing an empty optional is undefined.
  if (!config.NetworkInfo) config.NetworkInfo.emplace();
  config.NetworkInfo->Port = std::move(ports);
  auto [task, err] = Update(ctx, config);
  if (err) return err;
  // Update only starts the task; waiting here is what lets a failure of the reconfiguration reach
  // the caller.
  return task.Wait(ctx);
}

}  // namespace peldor::torvane::object
