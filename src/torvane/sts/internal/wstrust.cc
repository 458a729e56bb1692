/*
 * Writes a token request as text by hand, in a fixed element order, for sending and for signing.
 * One private writer serves both forms and differs only in whether embedded tokens are first
 * decoded and rewritten canonically. Keeping a single writer matters because the signed text and
 * the sent text must agree everywhere else. Decoding an embedded token needs RegisterTypes to have
 * run.
 */
#include "torvane/sts/internal/wstrust.h"

#include <string_view>

#include "torvane/sts/internal/identifiers.h"
#include "torvane/sts/internal/logger.h"
#include "torvane/sts/internal/saml.h"
#include "torvane/sts/internal/unmarshal.h"

namespace peldor::torvane::sts::internal {
namespace {

const char* Bool(bool b) { return b ? "true" : "false"; }

// The canonical text of the assertion in `token`; a token that does not decode is logged with
// `what` and returned as the error.
base::Result<std::string> CanonicalToken(const std::string& token, std::string_view what) {
  Assertion assertion;
  if (base::Error err = Unmarshal(token, &assertion)) {
    Loggers().Formatted().Errorf(std::string(what) + ": %s", err.Text());
    // The error text repeats the prefix given to the log, so a caller can tell which embedded
    // token failed.
    return {{}, base::Error::Wrap(err, std::string(what) + ": " + err.Text())};
  }
  return {assertion.C14N(), {}};
}

}  // namespace

// Uses the wsu prefix without declaring it, so the document around the request has to supply the
// declaration.
std::string Lifetime::C14N() const {
  return "<Lifetime><wsu:Created>" + Created + "</wsu:Created><wsu:Expires>" + Expires +
         "</wsu:Expires></Lifetime>";
}

base::Result<std::string> RequestSecurityToken::toString(bool c14n) const {
  std::string act_as;
  // Built ahead of the output, so a token that does not decode ends the call before any request
  // text is assembled.
  if (ActAs) {
    std::string token = ActAs->Token;
    if (c14n) {
      auto [canonical, err] = CanonicalToken(token, "decode ActAs");
      if (err) return {{}, err};
      token = std::move(canonical);
    }
    // ActAs belongs to a different WS-Trust namespace from the request's default one, so it
    // carries its own wst declaration.
    act_as =
        "<wst:ActAs xmlns:wst=\"" + std::string(WSTNamespace14) + "\">" + token + "</wst:ActAs>";
  }
  std::string use_key;
  // The explicit end tag is deliberate: canonical XML has no self-closing form, and this text is
  // used for both outputs.
  if (UseKey) use_key = "<UseKey Sig=\"" + UseKey->Sig + "\"></UseKey>";

  std::string out = "<RequestSecurityToken xmlns=\"" + std::string(WSTNamespace) + "\">";
  out += "<TokenType>" + TokenType + "</TokenType>";
  out += "<RequestType>" + RequestType + "</RequestType>";
  if (Lifetime) out += Lifetime->C14N();
  // Without a renewal target the full set of request options is written. With one, only the
  // lifetime, the key and the token follow the request type, and the key comes before the token.
  if (!RenewTarget) {
    if (Renewing) {
      out += std::string("<Renewing Allow=\"") + Bool(Renewing->Allow) + "\" OK=\"" +
             Bool(Renewing->OK) + "\"></Renewing>";
    }
    out += std::string("<Delegatable>") + Bool(Delegatable) + "</Delegatable>";
    out += act_as;
    out += "<KeyType>" + KeyType + "</KeyType>";
    out += "<SignatureAlgorithm>" + SignatureAlgorithm + "</SignatureAlgorithm>";
    out += use_key;
  } else {
    std::string token = RenewTarget->Token;
    if (c14n) {
      auto [canonical, err] = CanonicalToken(token, "decode Renew");
      if (err) return {{}, err};
      token = std::move(canonical);
    }
    out += use_key;
    out += "<RenewTarget>" + token + "</RenewTarget>";
  }
  out += "</RequestSecurityToken>";
  return {std::move(out), {}};
}

// Dropping the error loses nothing: only the canonical branches can fail, and they are skipped
// here.
std::string RequestSecurityToken::String() const { return toString(false).value; }

base::Result<std::string> RequestSecurityToken::C14N() const { return toString(true); }

// Strips trailing slashes, then keeps what follows the last remaining one. "a/b//" shrinks to
// "a/b" and gives "b"; "Renew" has no slash and is kept whole; an empty type gives ".".
std::string RequestSecurityToken::Action() const {
  std::string_view path = RequestType;
  std::string_view last;
  if (path.empty()) {
    last = ".";
  } else {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // The loop above stops at one character, so a type made only of slashes, such as "///", ends
    // up here as "/".
    if (path == "/") {
      last = "/";
    } else {
      std::size_t slash = path.rfind('/');
      last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    }
  }
  return "http://docs.oasis-open.org/ws-sx/ws-trust/200512/RST/" + std::string(last);
}

}  // namespace peldor::torvane::sts::internal
