// The record that stands for the PostgreSQL server the stores use. The server runs outside the
// program, so the record starts and stops nothing; it answers the size of the file system that
// holds a path, which the time-series store's sizing reads on the appliance.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace peldor::dbsmgr {

struct dbSizesBytes {
  int64_t total = 0;
  int64_t used = 0;
};

// Shared by start-up and the time-series store's size probe; safe from any thread.
class PeldorPostgresProcess {
 public:
  virtual ~PeldorPostgresProcess() = default;
  // Total and used bytes of the file system holding `path`. A file system that cannot be read
  // raises base::Panic.
  virtual dbSizesBytes GetDbSizesBytes(const std::string& path) = 0;
  virtual bool IsContainerized() = 0;
  virtual void Shutdown() = 0;
};

// The only implementation: reads the file system; never containerised; Shutdown does nothing.
class pPostgresProcess final : public PeldorPostgresProcess {
 public:
  dbSizesBytes GetDbSizesBytes(const std::string& path) override;
  bool IsContainerized() override { return false; }
  void Shutdown() override {}
};

// Always a new pPostgresProcess; the arguments (kept for the options that name them) have no
// effect.
std::shared_ptr<PeldorPostgresProcess> SetupPostgres(bool containerCreate, int containerPort,
                                                     const std::string& sqlSource,
                                                     const std::string& coredbConnStr,
                                                     const std::string& sttdbConnStr);

}  // namespace peldor::dbsmgr
