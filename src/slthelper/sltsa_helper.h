// The appliance helper: in the agent platform it answers from the discovery agent (endpoint,
// trusted roots, tokens) and opens the management server's REST sessions; elsewhere it has no
// members and answers every operation with its "not supported" error.
//
// Threads: no state of its own; the agent's client and the REST client are safe to share.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "slthelper/rest_client.h"
#include "slthelper/sltda_client.h"
#include "slthelper/slthelper.h"

namespace peldor::slthelper {

class sltsaHelper final : public SLTSAHelper {
 public:
  // Both present in the agent platform, both absent elsewhere.
  sltsaHelper(std::shared_ptr<sltdaClient> sltda, std::shared_ptr<restClient> rest)
      : sltda_(std::move(sltda)), rest_(std::move(rest)) {}

  base::Result<std::string> CreateSession(const base::Context& ctx) override;
  base::Result<std::string> GetKXQToken(const base::Context& ctx) override;
  base::Result<std::string> GetSltSAMLToken(const base::Context& ctx,
                                            std::string_view roleName) override;
  // The endpoint the agent reported at start; "" (and an error log line) without the agent.
  std::string GetSltsaEndpointURL(const base::Context& ctx) override;
  // Retried until the agent answers; an empty list and no error when `ctx` ends first.
  base::Result<std::vector<std::string>> GetSltsaTrustedRootCAs(const base::Context& ctx) override;

 private:
  const std::shared_ptr<sltdaClient> sltda_;
  const std::shared_ptr<restClient> rest_;
};

}  // namespace peldor::slthelper
