// A JSON client of the management server's REST services that keeps a kivra session: it logs
// in with a user name and password or with a signed SAML token, keeps the session id the server
// returns and sends it as "tuvora-api-session-id" with every later request. Requests go through
// a web-services client (soap/client.h), so they share its connections, TLS trust, thumbprints,
// cookie jar and user agent. The client never renews a session by itself: its user logs in
// again when needed.
//
// Threads: the session id is read and written under `mu`; everything else is fixed once the
// client is made (UnmarshalJSON excepted, which must not run beside other calls), so one client
// serves several tasks at once. The session id is a secret: nothing here logs it or puts it in
// an error text.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "base/io/io.h"
#include "base/reflect/type_of.h"
#include "base/reflect/value.h"
#include "base/sync/context.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/soap/transfer.h"
#include "torvane/dwix/rest/resource.h"
#include "torvane/sts/signer.h"
#include "torvane/sts/token_request.h"

namespace peldor::torvane::dwix::rest {

inline constexpr std::string_view kSessionPath = "/com/tuvora/kivra/session";
inline constexpr std::string_view kSessionHeader = "tuvora-api-session-id";

// The answer of the session query.
struct Session {
  std::string User;
  base::Time Created{};
  base::Time LastAccessed{};
};
PELDOR_RECORD(Session, "rest", PELDOR_FIELD(User, R"(json:"user")"),
              PELDOR_FIELD(Created, R"(json:"created_time")"),
              PELDOR_FIELD(LastAccessed, R"(json:"last_accessed_time")"))

// Adds the authentication of a signed request.
class Signer {
 public:
  virtual ~Signer() = default;
  virtual base::Error SignRequest(base::http::ClientRequest& request) const = 0;
};

// The token service's signer as a Signer; it must be complete (it is only read from here on).
std::shared_ptr<const Signer> TokenSigner(std::shared_ptr<const sts::Signer> signer);

// A context that carries `signer`; Do signs every request made under it.
base::Context WithSigner(const base::Context& ctx, std::shared_ptr<const Signer> signer);

// An answer with an unexpected status. It holds the status line, never the body.
struct statusError {
  std::string Method;
  std::string URL;
  int StatusCode = 0;
  // "404 Not Found", as the server sent it.
  std::string Status;
};

// Where Do puts a successful answer's body: nowhere (left unread), into a writer, or decoded as
// JSON into a record.
using Destination = std::variant<std::monostate, base::io::Writer*, base::reflect::Value>;

class Client {
 public:
  explicit Client(std::shared_ptr<dal25::soap::Client> web) : Client_(std::move(web)) {}
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Stores `id` when one is given and returns the current session id.
  std::string SessionID(std::optional<std::string> id = std::nullopt);
  // True when the web client exists.
  bool Valid() const { return Client_ != nullptr; }
  std::string_view Path() const { return kRESTRoot; }

  // {"SoapClient": <the web client's saved form>, "SessionID": <the id>}. Holds the session id
  // and cookie: never log it.
  base::Result<std::string> MarshalJSON();
  // Takes the web client and the session id of that form; on error nothing changes.
  base::Error UnmarshalJSON(std::string_view data, dal25::soap::ClientOptions options = {});

  // The web client's address with the path `path` when it begins with "/api", else "/rest"
  // followed by `path`.
  rest::Resource Resource(std::string_view path) const;

  // Sends `request`: "Content-Type: application/json" on POST and PATCH, "Accept:
  // application/json", the session header when an id is stored, then the signature of the
  // context's signer (whose failure stops the request). 200, 201 and 204 succeed; a record is
  // decoded from the body itself under "/api", else from its member "value" (absent: the record
  // is left as it was). A 400 fails with "<status line>: <trimmed body>"; any other status with a
  // statusError "<method> <url>: <status line>". Transport errors come back unchanged; nothing
  // is retried.
  base::Error Do(const base::Context& ctx, HTTPRequest request, Destination result = {});

  // Opens a session: POST on the session resource with "tuvora-use-header-authn: true", with
  // basic authentication when `user` has a password, and stores the "value" of the answer as the
  // session id. On failure the stored id is unchanged.
  base::Error Login(const base::Context& ctx, const std::optional<sts::Userinfo>& user);
  // Login without user information: the context's signer authenticates it.
  base::Error LoginByToken(const base::Context& ctx) { return Login(ctx, std::nullopt); }
  // The current session; none and no error when the server answers 401 (the session is gone).
  base::Result<std::optional<rest::Session>> Session(const base::Context& ctx);
  // Deletes the session on the server; the stored id is kept.
  base::Error Logout(const base::Context& ctx);

  // The web client's transfers, with the session header added (authHeaders).
  base::Result<dal25::soap::DownloadBody> Download(const base::Context& ctx,
                                                   const boost::urls::url& u,
                                                   const dal25::soap::Download& param);
  base::Error DownloadFile(const base::Context& ctx, std::string_view file,
                           const boost::urls::url& u, const dal25::soap::Download& param);
  base::Error Upload(const base::Context& ctx, base::io::Reader& f, const boost::urls::url& u,
                     const dal25::soap::Upload& param);

  // `headers` unchanged when it holds "tuvora-api-session-id" (that exact name); otherwise with
  // that entry set to the current session id, even an empty one.
  std::map<std::string, std::string> authHeaders(std::map<std::string, std::string> headers);

  // The web client (a member cannot share its class's name, hence the underscore).
  std::shared_ptr<dal25::soap::Client> Client_;

 private:
  std::mutex mu;
  std::string sessionID;
};

}  // namespace peldor::torvane::dwix::rest
