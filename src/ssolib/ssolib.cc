/*
 * Records the server's address at start-up and later asks the administration service there for its
 * system domain. Init has to come first: the query builds its clients from the URL and settings
 * that Init stored, and relies on the fault types Init registered to decode the service's errors.
 */
#include "ssolib/ssolib.h"

#include <string>

#include "plogger/field.h"
#include "pnet/endpoint_url.h"
#include "ssolib/internal.h"
#include "ssolib/logger.h"
#include "torvane/ssoadmin/methods/methods.h"
#include "torvane/ssoadmin/types/method_records.h"
#include "torvane/ssoadmin/types/register.h"

namespace peldor::ssolib {

base::Result<std::string> Init(const sltservices::SltSa& sltsa, Settings settings) {
  auto [url, err] =
      pnet::ConstructHostEndpointUrl("https", sltsa.Host, std::to_string(sltsa.Port), "sdk");
  // Fatal ends the process, so storeState never receives a URL that failed to build and the error
  // returned below is empty.
  if (err) Loggers().Logger().Fatal("Cannot construct SLT URL", plogger::Err(err));
  // Faults of the administration service decode as management API faults from here on.
  torvane::ssoadmin::types::RegisterTypes();
  storeState(url, std::move(settings));
  return {url, {}};
}

base::Result<std::string> QuerySystemDomainName(const base::Context& ctx) {
  auto [dal, dal_err] = getDalClient(ctx);
  if (dal_err) return {"", dal_err};
  torvane::ssoadmin::Options options;
  options.SystemDomain = settings().SystemDomain;
  auto [admin, admin_err] = torvane::ssoadmin::NewClient(ctx, dal, options);
  if (admin_err) {
    Loggers().Logger().Error("Failed to create ssoadmin client", plogger::Err(admin_err));
    return {"", admin_err};
  }
  auto [res, err] = torvane::ssoadmin::methods::GetSystemDomainName(
      ctx, *admin, {admin->ServiceContent.DomainManagementService});
  // A missing answer without an error is made an error here, because the last line dereferences
  // res.
  if (!err && res == nullptr) {
    err = base::Error::New("ssoadmin: GetSystemDomainName gave no answer");
  }
  if (err) {
    Loggers().Logger().Error("Call GetSystemDomainName failed", plogger::Err(err));
    return {"", err};
  }
  return {std::move(res->Returnval), {}};
}

}  // namespace peldor::ssolib
