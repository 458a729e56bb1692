/*
 * Checks the request verifier in two ways: called directly, to see the exact error and the edited
 * request, and behind a loopback JSON-RPC handler, to see what the client is answered and what the
 * provider receives. Outcome does the first and VerifiedLoopback the second. Tokens, certificates
 * and signatures come from an RSA signer made in each test that needs them, so that single parts
 * can be left out, cut short or altered. Several tests also capture the log, which names reasons
 * that the client's answer does not.
 */
#include "dwixruntime/security/json_sso_verifier.h"

#include <gtest/gtest.h>

#include <fstream>

#include "dwixruntime/core/security_context.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/protocol/server/handler_test_util.h"
#include "dwixruntime/security/saml_fixtures_test_util.h"
#include "dwixruntime/security/saml_token.h"

namespace peldor::dwixruntime::security {
namespace {

using log::LogCapture;

// The client gets this same answer for every refusal of a request with id 1; the reason shows only
// in the error returned by Process and in the log.
constexpr std::string_view kRefused =
    R"({"error":{"code":-32600,"data":{},"message":"Invalid Request"},"id":1,"jsonrpc":"2.0"})";
constexpr std::string_view kSession = R"("schemeId":"com.tuvora.dwix.std.security.session_id")";
constexpr std::string_view kBearer =
    R"("schemeId":"com.tuvora.dwix.std.security.saml_bearer_token")";
constexpr std::string_view kHok = R"("schemeId":"com.tuvora.dwix.std.security.saml_hok_token")";

base::json::Value Parsed(std::string_view text) {
  auto [value, err] = base::json::Parse(text);
  EXPECT_FALSE(err) << err.Text() << " in " << text;
  return value;
}

// Process called directly: the error's message id, or its text when it is no runtime error;
// "" when the request passes.
std::string Outcome(base::json::Value& request) {
  base::Error err = JSONSsoVerifier().Process(request);
  if (!err) return "";
  if (const l10n::Error* runtime = l10n::AsRuntimeError(err)) return runtime->ID();
  return err.Text();
}

// For tests that need just the outcome; the edited request is thrown away. Use the overload above
// to look at the request afterwards.
std::string Outcome(std::string_view text) {
  base::json::Value request = Parsed(text);
  return Outcome(request);
}

// Runs the verifier where it works in practice, as a pre-processor of the handler, so a refused
// request must leave the provider without a call.
struct VerifiedLoopback : protocol::server::LoopbackHandler {
  VerifiedLoopback() { handler->AddRequestPreProcessor(std::make_shared<JSONSsoVerifier>()); }

  // The security property of the one call that reached the provider, as the wire gave it.
  const base::json::Value* Property(std::string_view key) {
    auto calls = provider->Calls();
    EXPECT_EQ(calls.size(), 1u);
    if (calls.empty()) return nullptr;
    return core::WireValue(calls.back().ctx->SecurityContext()->Property(key));
  }
};

// The first four requests break off at different levels: no params, no ctx, no securityCtx, and a
// securityCtx that is an array. The last has a full context, but with a session scheme that this
// verifier does not check. None may be altered.
TEST(JSONSsoVerifierTest, RequestsWithoutSchemeChecksPassUnchanged) {
  for (std::string text :
       {std::string(R"({"id":1,"jsonrpc":"2.0","method":"invoke"})"),
        std::string(R"({"id":1,"jsonrpc":"2.0","method":"invoke","params":{"input":null}})"),
        std::string(R"({"id":1,"method":"invoke","params":{"ctx":{"appCtx":{}}}})"),
        std::string(R"({"id":1,"method":"invoke","params":{"ctx":{"securityCtx":[1]}}})"),
        Request(kSession)}) {
    base::json::Value request = Parsed(text);
    const base::json::Value before = request;
    EXPECT_EQ(Outcome(request), "") << text;
    EXPECT_EQ(request, before) << text;
  }
  VerifiedLoopback h;
  h.Post(Request(kSession));
  EXPECT_EQ(h.provider->Calls().size(), 1u);
}

// Every read of a request that finds a level missing or malformed writes an error record (here
// two: the direct call and Process's own); Process still lets the request pass.
TEST(JSONSsoVerifierTest, AMissingContextIsLoggedAsAnError) {
  // Only params has a message of its own for a wrong kind, "found array" for [1]. A ctx that is
  // the string "x" is reported just like a missing one, and so is a securityCtx that is an array.
  const struct {
    std::string_view request;
    std::string_view logged;
  } cases[] = {
      {R"({"id":1,"jsonrpc":"2.0","method":"invoke"})", "Execution Context missing in the request"},
      {R"({"id":1,"method":"invoke","params":[1]})",
       "params in the request must be an object, found array"},
      {R"({"id":1,"method":"invoke","params":{"input":null}})",
       "Execution Context missing in the request"},
      {R"({"id":1,"method":"invoke","params":{"ctx":"x"}})",
       "Execution Context missing in the request"},
      {R"({"id":1,"method":"invoke","params":{"ctx":{"appCtx":{}}}})",
       "Security Context missing in the request"},
      {R"({"id":1,"method":"invoke","params":{"ctx":{"securityCtx":[1]}}})",
       "Security Context missing in the request"},
  };
  for (const auto& c : cases) {
    LogCapture captured;
    base::json::Value request = Parsed(c.request);
    EXPECT_EQ(base::ErrorString(GetSecurityContext(request).err), c.logged) << c.request;
    EXPECT_EQ(Outcome(request), "") << c.request;
    const std::vector<LogCapture::Record> records = captured.Records();
    ASSERT_EQ(records.size(), 2u) << c.request;
    for (const LogCapture::Record& r : records) {
      EXPECT_EQ(r.level, LogCapture::kError) << c.request;
      EXPECT_EQ(r.text, c.logged) << c.request;
    }
  }
}

// Under the bearer scheme, only the form of the token is checked and no signature is asked for, so
// an accepted request comes out exactly as it went in.
TEST(JSONSsoVerifierTest, BearerTokensMustBeBearerTokens) {
  RsaSigner signer;
  TokenOptions bearer;
  bearer.method = kBearerMethod;
  const std::string good = std::string(kBearer) + R"(,"samlToken":)" +
                           JsonText(Token(signer.leaf.cert_pem, bearer)) + R"(,"other":[1,2])";
  base::json::Value request = Parsed(Request(good));
  const base::json::Value before = request;
  EXPECT_EQ(Outcome(request), "");
  EXPECT_EQ(request, before);

  LogCapture captured;
  // The token is made with the default options, which do not give a bearer token. The signature is
  // there to show that naming the bearer scheme does not lead to the signature check.
  const std::string hok = std::string(kBearer) + R"(,"samlToken":)" +
                          JsonText(Token(signer.leaf.cert_pem)) + R"(,"signature":{"value":"x"})";
  base::json::Value refused = Parsed(Request(hok));
  EXPECT_EQ(Outcome(refused), "dwix.security.sso.bearertoken.invalid");
  EXPECT_EQ(captured.Count(LogCapture::kError, "Bearer token provided is not valid."), 1);
  // The signature is still in place, because the bearer refusal returns before the step that
  // removes it.
  EXPECT_NE(refused.Find("params")->Find("ctx")->Find("securityCtx")->Find("signature"), nullptr);

  // A bearer token once more, but written with the prefix "saml"; it is refused with the same
  // message id as a token of the wrong method.
  TokenOptions saml = bearer;
  saml.prefix = "saml";
  EXPECT_EQ(Outcome(Request(std::string(kBearer) + R"(,"samlToken":)" +
                            JsonText(Token(signer.leaf.cert_pem, saml)))),
            "dwix.security.sso.bearertoken.invalid");
  EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid subject confirmation data for saml token"),
            1);

  VerifiedLoopback h;
  EXPECT_EQ(h.Post(Request(hok)).body, kRefused);
  EXPECT_EQ(h.Post(Request(good)).body.find("error"), std::string::npos);
  EXPECT_EQ(h.provider->Calls().size(), 1u);
}

// Each case is broken at one step of the signature check and so also fixes the order of the steps.
// The "PS256" case has no token, yet the hash error is expected, because the hash is chosen before
// the token is read.
TEST(JSONSsoVerifierTest, HolderOfKeyRefusals) {
  RsaSigner signer;
  testing::TestCa ca;
  // This certificate holds a key that is not RSA, which gets the request as far as the public key
  // check.
  const std::string ecToken = Token(ca.Issue().cert_pem);
  const std::string token = JsonText(Token(signer.leaf.cert_pem));
  const std::string rs = R"(,"signatureAlgorithm":"RS256")";
  struct Case {
    std::string members;
    std::string outcome;  // message id or error text (a prefix of it)
  } cases[] = {
      {std::string(kHok) + rs + R"(,"signature":"x")", "dwix.security.sso.signature.invalid"},
      {std::string(kHok) + rs, "dwix.security.sso.signature.invalid"},
      {std::string(kHok) + rs + R"(,"signature":{"samlToken":)" + token + "}",
       "dwix.security.sso.digest.invalid"},
      {std::string(kHok) + rs + R"(,"signature":{"value":5})", "dwix.security.sso.digest.invalid"},
      {std::string(kHok) + R"(,"signature":{"value":"QUJD","samlToken":)" + token + "}",
       "dwix.security.sso.signature.algorithm.invalid"},
      {std::string(kHok) + R"(,"signatureAlgorithm":"PS256","signature":{"value":"QUJD"})",
       "dwix.security.sso.hash.invalid"},
      {std::string(kHok) + rs + R"(,"signature":{"value":"QUJD"})",
       "dwix.security.sso.samltoken.invalid"},
      {std::string(kHok) + rs + R"(,"signature":{"value":"QUJD","samlToken":)" + JsonText(ecToken) +
           "}",
       "dwix.security.sso.pubkey.invalid"},
      {std::string(kHok) + rs + R"(,"signature":{"value":"QUJD","samlToken":)" +
           JsonText(Token("***")) + "}",
       "failed to parse certificate PEM"},
      {std::string(kHok) + rs + R"(,"signature":{"value":"QUJD","samlToken":)" +
           JsonText(Token("QUJD")) + "}",
       "failed to parse certificate: "},
      // No scheme: the request must be signed all the same.
      {R"("sessionId":"s")", "dwix.security.sso.signature.invalid"},
  };
  LogCapture captured;
  VerifiedLoopback h;
  for (const Case& c : cases) {
    const std::string outcome = Outcome(Request(c.members));
    // Just the start is compared: the last certificate error goes on after "failed to parse
    // certificate: " with details that the test does not fix.
    EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome) << c.members;
    EXPECT_EQ(h.Post(Request(c.members)).body, kRefused) << c.members;
  }
  EXPECT_TRUE(h.provider->Calls().empty());
  EXPECT_GE(captured.Count(LogCapture::kError, "Invalid Hash algorithm"), 1);
}

// Covers the three supported hashes from end to end, then two edits made after signing: another
// spelling of the same number, which must still verify, and a changed string, which must not.
TEST(JSONSsoVerifierTest, SignedRequestsVerify) {
  RsaSigner signer;
  const struct {
    const char* name;
    const EVP_MD* hash;
  } algorithms[] = {{"RS256", EVP_sha256()}, {"RS384", EVP_sha384()}, {"RS512", EVP_sha512()}};
  for (const auto& a : algorithms) {
    VerifiedLoopback h;
    const std::string signed_ = signer.SignedRequest(a.name, a.hash);
    EXPECT_EQ(h.Post(signed_).body.find("error"), std::string::npos) << a.name;
    const base::json::Value* authenticated = h.Property("requestAuthenticated");
    ASSERT_NE(authenticated, nullptr) << a.name;
    EXPECT_TRUE(authenticated->IsBool() && authenticated->AsBool());
    // The token was sent inside "signature". The verifier moves it up into the security context
    // and drops the signature, so the provider sees the one but not the other.
    EXPECT_EQ(h.Property("samlToken")->text(), Token(signer.leaf.cert_pem));
    EXPECT_EQ(h.Property("signatureAlgorithm")->text(), a.name);
    EXPECT_EQ(h.Property("signature"), nullptr);
  }

  // Numbers are compared by value: signed with "id": 100, sent with "id": 1.0E2.
  const std::string head = std::string(kHok) + R"(,"signatureAlgorithm":"RS256")";
  // The text is signed without its "signature" member, since the verifier removes that member
  // before it builds the canonical text. The signature is then added to the request that is sent.
  const std::string value = signer.Sign(Request(head, "100"), EVP_sha256());
  const std::string signature = R"(,"signature":{"samlToken":)" +
                                JsonText(Token(signer.leaf.cert_pem)) + R"(,"value":")" + value +
                                "\"}";
  base::json::Value sameId = Parsed(Request(head + signature, "1.0E2"));
  EXPECT_EQ(Outcome(sameId), "");
  EXPECT_TRUE(sameId.Find("params")
                  ->Find("ctx")
                  ->Find("securityCtx")
                  ->Find("requestAuthenticated")
                  ->AsBool());

  // One character changed inside a string value.
  std::string tampered = Request(head + signature, "100");
  // Both texts have 11 characters and only the space becomes an underscore, so the request stays
  // valid JSON and differs from the signed one in its content alone.
  tampered.replace(tampered.find("hello world"), 11, "hello_world");
  base::json::Value changed = Parsed(tampered);
  EXPECT_EQ(Outcome(changed), "crypto/rsa: verification error");
  const base::json::Value* sc = changed.Find("params")->Find("ctx")->Find("securityCtx");
  // After a failed check the algorithm is stored, but the mark of an authenticated request is
  // absent.
  EXPECT_EQ(sc->Find("requestAuthenticated"), nullptr);
  EXPECT_EQ(sc->Find("signatureAlgorithm")->text(), "RS256");
  VerifiedLoopback h;
  EXPECT_EQ(h.Post(tampered).body,
            R"({"error":{"code":-32600,"data":{},"message":"Invalid Request"},"id":100,)"
            R"("jsonrpc":"2.0"})");
  EXPECT_TRUE(h.provider->Calls().empty());
}

// The same certificate must be found in three forms: its base64 lines joined by an escaped line
// break, the full PEM text, and PEM text inside elements with the prefix "ds:".
TEST(JSONSsoVerifierTest, CertificateTextForms) {
  RsaSigner signer;
  std::string joined;
  for (const std::string& line : Base64Lines(signer.leaf.cert_pem)) {
    // The separator is a backslash followed by the letter n, two characters and not a real line
    // break.
    joined += (joined.empty() ? "" : "\\n") + line;
  }
  TokenOptions prefixed;
  prefixed.keyPrefix = "ds:";
  for (const std::string& token :
       {Token(joined), Token(signer.leaf.cert_pem), Token(signer.leaf.cert_pem, prefixed)}) {
    EXPECT_EQ(Outcome(signer.SignedRequest("RS256", EVP_sha256(), "", token)), "") << token;
  }
  // Bare base64 text gets the PEM header and footer lines added around it.
  EXPECT_EQ(PrepareCertificate("QUJD"),
            "-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----");
}

TEST(JSONSsoVerifierTest, BrokenTokensAndEntitiesAreNotRead) {
  RsaSigner signer;
  const std::string whole = Token(signer.leaf.cert_pem);
  // Cuts the token just before its first closing "</ds" tag. If there is none, it keeps about
  // three quarters, for example 750 of 1000 characters.
  const std::string cut =
      whole.substr(0, whole.find("</ds") == std::string::npos ? whole.size() / 2 + whole.size() / 4
                                                              : whole.find("</ds"));
  TokenOptions bearer;
  bearer.method = kBearerMethod;
  const std::string bearerWhole = Token(signer.leaf.cert_pem, bearer);
  // Losing the last 20 characters leaves the XML unfinished, and that alone must refuse a token
  // that would otherwise pass as a bearer token.
  EXPECT_EQ(Outcome(Request(std::string(kBearer) + R"(,"samlToken":)" +
                            JsonText(bearerWhole.substr(0, bearerWhole.size() - 20)))),
            "dwix.security.sso.bearertoken.invalid");
  EXPECT_EQ(Outcome(signer.SignedRequest("RS256", EVP_sha256(), "", cut)),
            "failed to parse certificate PEM");

  // The certificate through an entity, defined in the token or in a file: never substituted.
  std::string body;
  for (const std::string& line : Base64Lines(signer.leaf.cert_pem)) body += line;
  testing::TempDir dir;
  const std::string file = dir.File("cert.txt");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a token refers to it.
  std::ofstream(file) << body;
  for (const std::string& doctype :
       {"<!DOCTYPE a [<!ENTITY cert \"" + body + "\">]>",
        "<!DOCTYPE a [<!ENTITY cert SYSTEM \"file://" + file + "\">]>"}) {
    TokenOptions withEntity;
    withEntity.doctype = doctype;
    // The certificate text is nothing but the entity reference. The request is signed with the
    // matching key, so if the entity were replaced by its content the request would verify; the
    // PEM error shows that it was not.
    const std::string token = Token("&cert;", withEntity);
    EXPECT_EQ(Outcome(signer.SignedRequest("RS256", EVP_sha256(), "", token)),
              "failed to parse certificate PEM")
        << doctype;
  }
}

// The caller claims to be authenticated under a scheme that gets no signature check. The claim
// must be gone when the call reaches the provider, while "schemeId" arrives, which shows that the
// rest of the context was kept.
TEST(JSONSsoVerifierTest, RequestAuthenticatedIsTheVerifiersOwn) {
  VerifiedLoopback h;
  h.Post(Request(std::string(kSession) + R"(,"requestAuthenticated":true)"));
  EXPECT_EQ(h.Property("requestAuthenticated"), nullptr);
  EXPECT_NE(h.Property("schemeId"), nullptr);
}

}  // namespace
}  // namespace peldor::dwixruntime::security
