/*
 * Turns a TokenRequest into a WS-Trust exchange and its answer into a Signer. Issue and Renew each
 * create a new Signer, have newRequest build the body and settle the key id, then pass both to
 * send. There the same Signer goes into the SOAP header and later receives the returned assertion
 * and lifetime. The key id must be settled before sending, because the UseKey element in the body
 * has to name the signature in the header.
 */
#include "torvane/sts/client.h"

#include <chrono>
#include <utility>

#include "torvane/dal25/soap/call_context.h"
#include "torvane/lookup/client.h"
#include "torvane/sts/internal/identifiers.h"
#include "torvane/sts/internal/request.h"

namespace peldor::torvane::sts {
namespace {

using namespace internal;

constexpr std::string_view kKeyTypePublicKey =
    "http://docs.oasis-open.org/ws-sx/ws-trust/200512/PublicKey";
constexpr std::string_view kKeyTypeBearer =
    "http://docs.oasis-open.org/ws-sx/ws-trust/200512/Bearer";

}  // namespace

base::Error Client::RoundTrip(const base::Context& ctx, dal25::soap::HasFault& req,
                              dal25::soap::HasFault& res) {
  return SoapClient->RoundTrip(ctx, req, res);
}

base::Result<RequestSecurityToken> Client::newRequest(const TokenRequest& req,
                                                      std::string_view kind, Signer& s) const {
  // One clock reading serves both ends of the lifetime. With no lifetime given, a request made at
  // 09:05:03.120 expires at 09:10:03.120.
  const base::Time now = (clock != nullptr ? *clock : base::SystemClock()).Now();
  const base::Duration lifetime =
      req.Lifetime == base::Duration::zero() ? std::chrono::minutes(5) : req.Lifetime;

  RequestSecurityToken r;
  // The SOAP client's namespace doubles as the token type, so the namespace passed in NewClient
  // also decides which kind of token is asked for.
  r.TokenType = SoapClient->Namespace;
  // WSTNamespace has no trailing slash, so one is put in before "Issue" or "Renew".
  r.RequestType = std::string(WSTNamespace) + "/" + std::string(kind);
  r.Lifetime = std::make_shared<internal::Lifetime>(
      internal::Lifetime{FormatTime(now), FormatTime(now + lifetime)});
  r.Renewing = std::make_shared<Renewing>(Renewing{req.Renewable, false});
  r.Delegatable = req.Delegatable;
  r.SignatureAlgorithm = std::string(SignatureRSASHA256);

  // An explicit key type wins. Otherwise a certificate selects PublicKey, even when Userinfo is
  // present too, and Userinfo alone selects Bearer.
  if (!req.KeyType.empty()) {
    r.KeyType = req.KeyType;
  } else if (req.Certificate) {
    r.KeyType = std::string(kKeyTypePublicKey);
  } else if (!req.Userinfo) {
    return {{}, base::Error::New("one of TokenRequest Certificate or Userinfo is required")};
  } else {
    r.KeyType = std::string(kKeyTypeBearer);
  }
  // A signed request proves its key by the signature its UseKey names, so a certificate always
  // gets a key id, whatever the key type.
  if (req.Certificate && s.keyID.empty()) {
    auto [id, err] = newID();
    if (err) return {{}, err};
    s.keyID = std::move(id);
  }
  if (!s.keyID.empty()) r.UseKey = std::make_shared<UseKey>(UseKey{s.keyID});
  return {std::move(r), {}};
}

base::Result<std::shared_ptr<Signer>> Client::send(const base::Context& ctx,
                                                   RequestSecurityToken request,
                                                   std::shared_ptr<Signer> signer,
                                                   bool renew) const {
  dal25::soap::Header header;
  // The action is read now because request is moved away in the call below.
  header.Action = request.Action();
  // The header shares this Signer rather than taking a snapshot, which is why its Token may be
  // replaced only after the exchange is over.
  header.SignWith(signer);
  const base::Context call = dal25::soap::WithHeader(ctx, std::move(header));
  auto [res, err] = renew ? internal::Renew(call, *SoapClient, std::move(request))
                          : internal::Issue(call, *SoapClient, std::move(request));
  if (err) return {nullptr, err};
  if (res == nullptr) {
    // A decoded answer without a token is not an error to the SOAP layer, so it is turned into one
    // before res is dereferenced.
    return {nullptr, base::Error::New("sts: the answer holds neither a fault nor a token")};
  }
  signer->Token = std::move(res->RequestedSecurityToken.Assertion);
  // The pointer is null when the answer has no lifetime; that is accepted and leaves the signer's
  // times at zero.
  base::Error lifetime_err = signer->setLifetime(res->Lifetime.get());
  // The signer goes back even with a lifetime error, so callers must test the error and not just
  // the pointer.
  return {std::move(signer), lifetime_err};
}

base::Result<std::shared_ptr<Signer>> Client::Issue(const base::Context& ctx,
                                                    const TokenRequest& req) const {
  auto signer = std::make_shared<Signer>();
  signer->Certificate = req.Certificate;
  signer->keyID = req.KeyID;
  signer->Token = req.Token;
  signer->user = req.Userinfo;
  signer->clock = clock;
  auto [request, err] = newRequest(req, "Issue", *signer);
  if (err) return {nullptr, err};
  // ActAs is a flag: the token sent as its target is the same req.Token that the signer already
  // holds.
  if (req.ActAs) request.ActAs = std::make_shared<Target>(Target{req.Token});
  return send(ctx, std::move(request), std::move(signer), false);
}

base::Result<std::shared_ptr<Signer>> Client::Renew(const base::Context& ctx,
                                                    const TokenRequest& req) const {
  auto signer = std::make_shared<Signer>();
  signer->Certificate = req.Certificate;
  signer->clock = clock;
  auto [request, err] = newRequest(req, "Renew", *signer);
  if (err) return {nullptr, err};
  // Checked after newRequest, so a request lacking both credentials and a token reports the
  // missing credentials first.
  if (req.Token.empty()) return {nullptr, base::Error::New("TokenRequest Token is required")};
  // The old token travels in the body as the target; the signer's own Token stays empty until the
  // answer fills it.
  request.RenewTarget = std::make_shared<Target>(Target{req.Token});
  return send(ctx, std::move(request), std::move(signer), true);
}

base::Result<std::shared_ptr<Client>> NewClient(const base::Context& ctx,
                                                const std::shared_ptr<dal25::Client>& c) {
  auto filter = std::make_shared<lookup::types::LookupServiceRegistrationFilter>();
  filter->ServiceType = std::make_shared<lookup::types::LookupServiceRegistrationServiceType>(
      lookup::types::LookupServiceRegistrationServiceType{"com.tuvora.kivra", "cs.identity"});
  filter->EndpointType = std::make_shared<lookup::types::LookupServiceRegistrationEndpointType>(
      lookup::types::LookupServiceRegistrationEndpointType{"wsTrust",
                                                           "com.tuvora.kivra.cs.identity.sso"});
  const std::string url = lookup::EndpointURL(ctx, c, std::string(DefaultPath), std::move(filter));
  auto [soap_client, err] =
      c->SoapClient->NewServiceClient(url, "oasis:names:tc:SAML:2.0:assertion");
  if (err) return {nullptr, err};
  auto client = std::make_shared<Client>();
  client->SoapClient = std::move(soap_client);
  return {std::move(client), {}};
}

}  // namespace peldor::torvane::sts
