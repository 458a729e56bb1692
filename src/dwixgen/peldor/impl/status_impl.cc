/*
 * Answers health with a constant and builds the management description by running two replaceable
 * readers over the shared repository. The default readers put their questions to the stores on
 * each call and copy the answers into the reply, so nothing is cached here. The results carry an
 * empty error throughout.
 */
#include "dwixgen/peldor/impl/status_impl.h"

#include <utility>

namespace peldor::dwixgen::peldor::impl {

base::Result<HealthInfo> HealthImpl::Get(const dwixruntime::core::ExecutionContextPtr&) {
  HealthInfo info;
  info.Ok = true;
  return {info, {}};
}

namespace {

ManagementDbsConfig DbsConfig(std::string name, int64_t port, std::string version) {
  ManagementDbsConfig c;
  c.Name = std::move(name);
  c.Port = port;
  c.Version = std::move(version);
  return c;
}

}  // namespace

ManagementDbsConfigs GetDbsConfigs(const dwix::common::Repository& repo) {
  ManagementDbsConfigs configs;
  // Each store is asked its port before its revision, in the order core, state, time series.
  const int64_t corePort = repo.Coredb->GetPortOfCoreDb();
  // The port is read in a statement of its own because C++ leaves the order in which function
  // arguments are evaluated unspecified; nested in this call, it could be asked after the
  // revision.
  configs.CoredbConfig = DbsConfig("coredb(sltdb)", corePort, repo.Coredb->GetCoreDBRevision());
  const int64_t statePort = repo.Sttdb->GetPortOfStateDb();
  configs.SttdbConfig = DbsConfig("statedb", statePort, repo.Sttdb->GetStateDBRevision());
  const int64_t tsPort = repo.Tsdb->GetPortOfTsDb();
  configs.TsdbConfig = DbsConfig("tsdb", tsPort, repo.Tsdb->GetTsDBRevision());
  return configs;
}

ManagementTsdbSizeInfo GetTsdbSize(const dwix::common::Repository& repo) {
  ManagementTsdbSizeInfo size;
  size.Maximum = repo.Tsdb->Config().SizeMaxBytes;
  return size;
}

ManagementImpl::ManagementImpl(std::shared_ptr<const dwix::common::Repository> repo,
                               DbsConfigsReader getDbsConfigs, TsdbSizeReader getTsdbSize)
    : repo_(std::move(repo)),
      getDbsConfigsFunc_(std::move(getDbsConfigs)),
      getTsdbSizeFunc_(std::move(getTsdbSize)) {}

base::Result<ManagementInfo> ManagementImpl::Get(const dwixruntime::core::ExecutionContextPtr&) {
  ManagementInfo info;
  // Both readers get the repository by reference, so the constructor must be given a non-null one.
  info.DbsConfigs = getDbsConfigsFunc_(*repo_);
  info.TsDbSize = getTsdbSizeFunc_(*repo_);
  return {std::move(info), {}};
}

}  // namespace peldor::dwixgen::peldor::impl
