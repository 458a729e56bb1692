/*
 * Sets a server up for one user and mints that user's assertions. Grant reads and checks the
 * metadata first, then constructs the MgmtApiUser, whose constructor points the administration
 * service and the OIDC side at one domain, and last walks the metadata to grant privileges.
 * BearerAssertion later builds its subject from the same user and domain.
 */
#include "testing/mgmt_api_user.h"

#include <chrono>
#include <ctime>
#include <utility>

#include "base/json/parse.h"
#include "testing/saml_assertion.h"
#include "util/read_file.h"

namespace peldor::testing {
namespace {

constexpr const char* kDomain = "saltrim.local";

std::string Rfc3339(std::chrono::system_clock::time_point t) {
  // Whole seconds only, so the fraction in the text is a fixed ".000"; gmtime_r gives UTC, which
  // the "Z" suffix promises.
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm utc{};
  gmtime_r(&secs, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return text;
}

}  // namespace

MgmtApiUser::MgmtApiUser(MgmtServer& server, std::string user)
    : user_(std::move(user)), ssoAdmin_(server) {
  ssoAdmin_.SetSystemDomain(kDomain);
  server.Oidc().SetDomain(kDomain);
  server.Oidc().SetUser(user_, {});
}

base::Result<std::unique_ptr<MgmtApiUser>> MgmtApiUser::Grant(MgmtServer& server, std::string user,
                                                              const std::string& metadataFile) {
  auto [text, err] = util::ReadWholeFile(metadataFile);
  if (err) return {nullptr, err};
  auto [metadata, perr] = base::json::Parse(text);
  if (perr) return {nullptr, base::Error::New(metadataFile + ": " + perr.Text())};
  const base::json::Value* component = metadata.Find("privilege");
  if (component != nullptr) component = component->Find("component");
  if (component == nullptr || !component->IsObject()) {
    return {nullptr, base::Error::New(metadataFile + ": no privilege.component object")};
  }
  // Created only once the file has proved usable, so a failed Grant leaves the server's domain and
  // user as they were.
  auto granted = std::make_unique<MgmtApiUser>(server, std::move(user));
  // Each service's operations, each naming its privileges.
  for (const auto& service : component->members()) {
    for (const auto& operation : service.second.members()) {
      for (const auto& privilege : operation.second.items()) {
        if (privilege.IsString())
          server.Rest().Grant(granted->user_, std::string(privilege.text()));
      }
    }
  }
  return {std::move(granted), {}};
}

std::string MgmtApiUser::BearerAssertion() const {
  const auto now = std::chrono::system_clock::now();
  // Starting five minutes back tolerates a reader whose clock runs slightly behind: made at 12:00,
  // it holds from 11:55.
  return SamlAssertion({.subject = user_ + "@" + kDomain,
                        .not_before = Rfc3339(now - std::chrono::minutes(5)),
                        .not_on_or_after = Rfc3339(now + std::chrono::hours(24))});
}

}  // namespace peldor::testing
