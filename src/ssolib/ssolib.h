// Single sign-on as the appliance's solution user: the service holds no password, only the
// certificate and private key that the appliance's certificate store keeps for the solution user
// "harnel-extension". GetHOKSigner turns them into a holder-of-key SAML token from the token
// service, wrapped in a signer; QuerySystemDomainName asks the administration service for the
// system domain's name.
//
// Start-up calls Init once, before any other call; afterwards every operation may run from any
// number of threads at once. Each call makes its own clients, runs the store tool afresh and
// reads its own key pair: nothing is cached or shared, so a caller that wipes its signer's key
// affects no other. The key is never written or logged.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "sltservices/sltsa.h"
#include "torvane/ssoadmin/client.h"
#include "torvane/sts/signer.h"
#include "util/run_command.h"

namespace peldor::ssolib {

// Runs an outside program under a context; the program must be killed when the context ends.
using ExecCommand = std::function<base::Result<util::CommandOutput>(const base::Context& ctx,
                                                                    const util::CommandRun& run)>;

struct Settings {
  // The appliance's certificate-store tool.
  std::string CertStoreTool = "/usr/lib/tuvora-quessa/bin/brint-cli";
  // The well-known name of the management server's system domain.
  std::string SystemDomain = std::string(torvane::ssoadmin::kDefaultSystemDomain);
  // How the store tool is run; util::RunCommand when null.
  ExecCommand execCommand;
};

// Builds "https://<host>:<port>/sdk" (an IPv6 host in brackets), keeps it with `settings` for
// the later calls and returns it. An address that cannot be built ends the process with the
// fatal record "Cannot construct SLT URL".
base::Result<std::string> Init(const sltservices::SltSa& sltsa, Settings settings = {});

// A new holder-of-key signer for the solution user on every call: the certificate and key read
// from the store tool, and a renewable, delegatable token the token service issues for them.
base::Result<std::shared_ptr<torvane::sts::Signer>> GetHOKSigner(const base::Context& ctx);

// The name of the management server's system domain, from its administration service.
base::Result<std::string> QuerySystemDomainName(const base::Context& ctx);

}  // namespace peldor::ssolib
