/*
 * Turns a JWT into the principal it names and the time it expires. The token is verified first;
 * then "sub", "group_names" and "exp" are read in that order, and the first one missing or
 * mistyped ends the reading. goValueText supplies the claims' text for the refusal over "exp",
 * while the other claim refusals write the claims to the log as JSON.
 */
#include "auth/jwt_claims.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "auth/logger.h"
#include "base/crypto/jwt.h"
#include "base/gofmt/verbs.h"
#include "base/json/write.h"

namespace peldor::auth {
namespace {

// Logs `text` with every claim and fails with it.
base::Error claimError(const std::string& text, const base::json::Value& claims) {
  Loggers().Logger().Warn(text, plogger::Any("claims", base::json::Write(claims)));
  return base::Error::New(text);
}

}  // namespace

std::string goValueText(const base::json::Value& v) {
  switch (v.kind()) {
    case base::json::Value::Kind::kNull:
      return "<nil>";
    case base::json::Value::Kind::kBool:
      return v.AsBool() ? "true" : "false";
    case base::json::Value::Kind::kNumber:
      return base::gofmt::V(v.Float64().value);
    case base::json::Value::Kind::kString:
      return v.text();
    case base::json::Value::Kind::kArray: {
      std::string out = "[";
      for (const base::json::Value& item : v.items()) {
        if (out.size() > 1) out += ' ';
        out += goValueText(item);
      }
      return out + "]";
    }
    case base::json::Value::Kind::kObject: {
      std::vector<const base::json::Value::Member*> members;
      for (const auto& m : v.members()) members.push_back(&m);
      // Sorts pointers to the members, which leaves the value itself untouched and copies no
      // claims.
      std::sort(members.begin(), members.end(),
                [](const auto* a, const auto* b) { return a->first < b->first; });
      std::string out = "map[";
      for (const auto* m : members) {
        // "map[" is 4 characters and each member adds at least its colon, so a longer text means a
        // member precedes this one. {"b":true,"a":null} becomes "map[a:<nil> b:true]".
        if (out.size() > 4) out += ' ';
        out += m->first + ":" + goValueText(m->second);
      }
      return out + "]";
    }
  }
  return "";
}

base::Result<SAMLAuthentication> getPrincipalAndExpirationTime(EVP_PKEY* pubKey,
                                                               std::string_view jwt,
                                                               base::Time now) {
  // The time comes from the caller, so expiry is judged by the caller's clock and tests can fix
  // it.
  base::crypto::JWTCheck check;
  check.now = now;
  auto [claims, err] = base::crypto::VerifyJWT(jwt, pubKey, check);
  if (err) {
    Loggers().Logger().Warn("jwt parsing failed", plogger::Err(err));
    return {{}, base::Error::Wrap(err, "jwt parsing failed")};
  }
  const base::json::Value* sub = claims.Find("sub");
  if (sub == nullptr || !sub->IsString()) {
    return {{}, claimError("claim 'sub' not found in token", claims)};
  }
  const base::json::Value* groups = claims.Find("group_names");
  if (groups == nullptr || !groups->IsArray()) {
    return {{}, claimError("claim 'group_names' not found in token", claims)};
  }
  std::vector<std::string> groupNames;
  groupNames.reserve(groups->items().size());
  // An empty list passes and gives a principal without groups, but a single element that is not a
  // string refuses the whole token rather than being skipped.
  for (const base::json::Value& group : groups->items()) {
    if (!group.IsString()) {
      return {{}, claimError("element of claim 'group_names' is not a string", claims)};
    }
    groupNames.push_back(group.text());
  }
  const base::json::Value* exp = claims.Find("exp");
  if (exp == nullptr || !exp->IsNumber()) {
    return {{}, base::Error::New("claim 'exp' not found in token; claims=" + goValueText(claims))};
  }
  // The token check has read "exp" as a finite number already; times beyond what a Time holds
  // (the year 2262) are held at its end.
  constexpr double kLastSecond = 9223372035.0;
  // Dropping the fraction and clamping come before the cast, since converting a double outside the
  // range of int64_t is undefined. 1700000000.9 becomes 1700000000, and 1e300 becomes 9223372035.
  const double seconds = std::clamp(std::trunc(exp->Float64().value), -kLastSecond, kLastSecond);
  return {{NewPrincipal(sub->text(), std::move(groupNames)),
           base::FromUnix(static_cast<int64_t>(seconds))},
          {}};
}

}  // namespace peldor::auth
