// The inert managers that stand in while pushing is switched off.
#include <memory>

#include "communicationmgr/comm_mgr_error.h"
#include "communicationmgr/communicationmgr.h"
#include "communicationmgr/logger.h"

namespace peldor::communicationmgr {
namespace {

// Wraps the cause "Unsupported" in a SystemErr error, whose text is "CommMgrError:System error
// occurred; error:Unsupported; args:map[]".
base::Error unsupported() { return newCommMgrError(SystemErr, base::Error::New("Unsupported")); }

// Implements the three manager interfaces in one object without state, so its calls need no lock
// and no order. Operations that can report an error fail with unsupported(); those that return a
// plain set or map answer empty.
class mockCommMgr final : public ClientManager,
                          public AcqSpecReqHandler,
                          public CommunicationManager {
 public:
  std::set<ClientID> ClientSpecsPresent(std::string_view, std::span<const ClientID>) override {
    // The return type has no room for an error, so each client asked about looks absent.
    return {};
  }
  base::Result<ClientID> Create(std::string_view, const ClientSpec&) override {
    return {{}, unsupported()};
  }
  base::Result<std::vector<ClientID>> DeleteByIDs(std::string_view,
                                                  std::span<const ClientID>) override {
    return {{}, unsupported()};
  }
  base::Result<ClientSpec> Get(std::string_view, const ClientID&) override {
    return {{}, unsupported()};
  }
  std::map<ClientID, int64_t> GetAcqSpecsCount(std::string_view,
                                               std::span<const ClientID>) override {
    return {};
  }
  base::Result<std::vector<ClientSpec>> GetAll(std::string_view) override {
    return {{}, unsupported()};
  }
  base::Error Update(std::string_view, const ClientID&, const ClientSpec&) override {
    return unsupported();
  }

  // The four notifications return nothing, so they are dropped silently.
  void HandleCreateAcqSpec(const dbs::AcqSpec&) override {}
  void HandleDeleteAcqSpec(const dbs::AcqSpec&) override {}
  void HandleExpiredAcqSpec(const dbs::AcqSpec&) override {}
  void HandleUpdateAcqSpec(const dbs::AcqSpec&) override {}

  bool IsActive() const override { return false; }
  // Nothing is ever pushed, so nothing is queued.
  bool PostData(const CommonDataBatch&) override { return false; }
};

}  // namespace

Managers StartMockCommMgr() {
  Loggers().Logger().Info("Initialised mocked Communication Manager");
  auto mock = std::make_shared<mockCommMgr>();
  // The same object fills the three roles.
  return {mock, mock, mock};
}

}  // namespace peldor::communicationmgr
