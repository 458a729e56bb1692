/*
 * Saves a client as JSON and rebuilds one from it, going through plain records that mirror the
 * cookie and client fields. Restoring runs NewClient first and then fills in the version and the
 * cookies. Thumbprints, root certificates, the client certificate, Namespace and UserAgent are not
 * part of the saved form, so a caller that needs them sets them again.
 */
#include <boost/url/parse.hpp>
#include <vector>

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "torvane/dal25/soap/client.h"

namespace peldor::torvane::dal25::soap {

// Filled by position in MarshalJSON, so the member order matters: swapping Secure and HttpOnly
// would still compile and exchange their values.
struct savedCookie {
  std::string Name;
  std::string Value;
  std::string Domain;
  std::string Path;
  bool Secure = false;
  bool HttpOnly = false;
  std::int64_t Expires = 0;
};
PELDOR_RECORD(savedCookie, "soap", PELDOR_FIELD(Name, ""), PELDOR_FIELD(Value, ""),
              PELDOR_FIELD(Domain, R"(json:",omitempty")"), PELDOR_FIELD(Path, ""),
              PELDOR_FIELD(Secure, ""), PELDOR_FIELD(HttpOnly, ""), PELDOR_FIELD(Expires, ""))

struct savedClient {
  std::vector<savedCookie> Cookies;
  std::string URL;
  bool Insecure = false;
  std::string Version;
};
PELDOR_RECORD(savedClient, "soap", PELDOR_FIELD(Cookies, ""), PELDOR_FIELD(URL, ""),
              PELDOR_FIELD(Insecure, ""), PELDOR_FIELD(Version, ""))

base::Result<std::string> Client::MarshalJSON() const {
  savedClient saved;
  saved.URL = std::string(u_.buffer());
  saved.Insecure = k_;
  saved.Version = Version;
  // Only the cookies the jar returns for the endpoint URL are saved; others it may hold are left
  // out.
  for (const base::http::Cookie& c : jar_->Cookies(saved.URL)) {
    saved.Cookies.push_back(
        savedCookie{c.name, c.value, c.domain, c.path, c.secure, c.http_only, c.expires});
  }
  return base::json::Marshal(saved);
}

base::Result<std::shared_ptr<Client>> Client::UnmarshalJSON(std::string_view data,
                                                            ClientOptions options) {
  savedClient saved;
  if (base::Error err = base::json::Unmarshal(data, saved)) return {nullptr, err};
  auto u = boost::urls::parse_uri_reference(saved.URL);
  if (!u) return {nullptr, base::Error::New("parse URL " + saved.URL + ": " + u.error().message())};
  std::shared_ptr<Client> client = NewClient(*u, saved.Insecure, std::move(options));
  client->Version = saved.Version;
  std::vector<base::http::Cookie> cookies;
  for (const savedCookie& c : saved.Cookies) {
    cookies.push_back(
        base::http::Cookie{c.Name, c.Value, c.Domain, c.Path, c.Secure, c.HttpOnly, c.Expires});
  }
  // Stored under the new client's own URL, from which the constructor has removed any user
  // information, so later lookups use the same URL.
  client->jar_->SetCookies(std::string(client->u_.buffer()), cookies);
  return {std::move(client), {}};
}

}  // namespace peldor::torvane::dal25::soap
