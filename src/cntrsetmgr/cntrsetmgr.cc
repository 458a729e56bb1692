#include "cntrsetmgr/cntrsetmgr.h"

#include <utility>

#include "base/errors/panic.h"
#include "cntrsetmgr/logger.h"
#include "util/recoverable/recoverable.h"

namespace peldor::cntrsetmgr {
namespace {

class cntrSetMgr final : public Interface {
 public:
  explicit cntrSetMgr(std::shared_ptr<dataaccess::CntrSetDataInterface> coredb)
      : coredb_(std::move(coredb)) {}

  std::optional<dbs::CounterSet> RetrieveByID(dbs::DbID id) override {
    auto [set, err] = coredb_->GetCounterSetByID(id);
    if (err) {
      Loggers().Logger().Error("Error retrieving CntrSet.", plogger::Err(err));
      return std::nullopt;
    }
    return std::move(set);
  }

 private:
  std::shared_ptr<dataaccess::CntrSetDataInterface> coredb_;
};

}  // namespace

std::shared_ptr<Interface> New(std::shared_ptr<dataaccess::CntrSetDataInterface> data) {
  if (!data) throw base::Panic(util::recoverable::NilArgumentsError());
  return std::make_shared<cntrSetMgr>(std::move(data));
}

}  // namespace peldor::cntrsetmgr
