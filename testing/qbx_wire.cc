/*
 * Turns request bodies into typed values and results into JSON-RPC answer text. ReadCall checks
 * the envelope and leaves a pointer to the payload, which the reader for the operation's form then
 * unpacks, recording the first reason for a refusal. Nearly all objects must hold exactly the
 * expected members, which is also what lets the code dereference the members it looks up
 * afterwards. The payload pointer leads into the document kept in the same Call, so that Call has
 * to stay in place while the payload is read.
 */
#include "testing/qbx_wire.h"

#include <initializer_list>

#include "base/json/parse.h"
#include "base/json/write.h"

namespace peldor::testing::qbx {
namespace {

using json::Value;

constexpr std::string_view kCreateSpec = "com.tuvora.stats.provider.queries.create_spec";
constexpr std::string_view kStatInstance = "com.tuvora.stats.provider.queries.stat_instance";
constexpr std::string_view kProfileCreateSpec =
    "com.tuvora.qbx.authentication.client_profiles.create_spec";
constexpr std::string_view kAccessGrant =
    "com.tuvora.qbx.authentication.client_profiles.access_grant";
constexpr std::string_view kProfileUpdateSpec =
    "com.tuvora.qbx.authentication.client_profiles.update_spec";
constexpr std::string_view kProfileFilterSpec =
    "com.tuvora.qbx.authentication.client_profiles.filter_spec";

// The limits on outside input.
constexpr json::ParseOptions kLimits{.max_depth = 1000, .max_size = 64u << 20};

// True when `v` is an object whose members are exactly `keys`, in any order.
bool HasExactly(const Value& v, std::initializer_list<std::string_view> keys) {
  // Equal sizes together with every key being found leave no room for an extra member, provided
  // `keys` has no repeats. An object {a, c} checked against {a, b} passes the size test but fails
  // on b.
  if (!v.IsObject() || v.members().size() != keys.size()) return false;
  for (std::string_view key : keys) {
    if (v.Find(key) == nullptr) return false;
  }
  return true;
}

// Records the first reason a payload is not in its form.
class Reader {
 public:
  // Only a reference is kept, so the caller's string must outlive the Reader.
  explicit Reader(std::string& why) : why_(why) {}

  bool Fail(std::string_view reason) {
    // A later, more general failure does not replace the first one, and a string that already
    // holds text on entry is left alone. The result is false in either case, so that callers can
    // return it directly.
    if (why_.empty()) why_ = reason;
    return false;
  }

  // The members of the object `v`, which must be exactly `keys`.
  bool Object(const Value& v, std::string_view what, std::initializer_list<std::string_view> keys) {
    if (HasExactly(v, keys)) return true;
    std::string expected;
    // The separator goes before each key but the first: "key" and "value" give "key, value".
    for (std::string_view key : keys) expected += (expected.empty() ? "" : ", ") + std::string(key);
    return Fail(std::string(what) + " must be an object of exactly {" + expected + "}");
  }

  // The content of the structure {"STRUCTURE":{type: content}}, or nullptr.
  const Value* Structure(const Value& v, std::string_view type) {
    const Value* tagged = v.Find("STRUCTURE");
    const Value* content = tagged ? tagged->Find(type) : nullptr;
    // Both pointers may be null here, so the order of the tests matters. The first one proves that
    // `tagged` exists before it is dereferenced, and the second proves the same for `content`.
    if (!HasExactly(v, {"STRUCTURE"}) || !HasExactly(*tagged, {type}) || !content->IsObject()) {
      Fail("expected {\"STRUCTURE\":{\"" + std::string(type) + "\":{...}}}");
      return nullptr;
    }
    return content;
  }

  // The value inside {"OPTIONAL": value}, or nullptr.
  const Value* Optional(const Value& v, std::string_view what) {
    // Null from this method means the wrapper is wrong. An absent value written as {"OPTIONAL":
    // null} comes back as a pointer to a null Value, so callers have to test for both.
    if (!HasExactly(v, {"OPTIONAL"})) {
      Fail(std::string(what) + " must be {\"OPTIONAL\": value or null}");
      return nullptr;
    }
    return v.Find("OPTIONAL");
  }

  bool Text(const Value& v, std::string_view what, std::string& out) {
    if (!v.IsString()) return Fail(std::string(what) + " must be a string");
    out = v.text();
    return true;
  }

  bool Integer(const Value& v, std::string_view what, std::int64_t& out) {
    if (!v.IsNumber()) return Fail(std::string(what) + " must be an integer");
    // A JSON number may still not convert to a 64-bit integer, for example when it is too large.
    // `out` is written only on success.
    auto [n, err] = v.Int64();
    if (err) return Fail(std::string(what) + " must be a 64-bit integer");
    out = n;
    return true;
  }

  bool OptionalText(const Value& v, std::string_view what, std::optional<std::string>& out) {
    const Value* inner = Optional(v, what);
    if (inner == nullptr) return false;
    if (inner->IsNull()) {
      out.reset();
      return true;
    }
    // The string is created before its type is checked, so after a failure `out` holds an empty
    // text instead of nothing. The callers drop their whole result on false.
    return Text(*inner, what, out.emplace());
  }

  bool Grants(const Value& v, std::string_view what, std::vector<Grant>& out) {
    if (!v.IsArray()) return Fail(std::string(what) + " must be a list of grants");
    for (const Value& item : v.items()) {
      const Value* grant = Structure(item, kAccessGrant);
      if (grant == nullptr || !Object(*grant, "a grant", {"resource_type", "entitlement"})) {
        return false;
      }
      // The grant is filled in place through this reference, which the next emplace_back may
      // invalidate, so it must not be kept beyond this round. On failure the list is left partly
      // filled.
      Grant& g = out.emplace_back();
      if (!Text(*grant->Find("resource_type"), "\"resource_type\"", g.resource_type) ||
          !OptionalText(*grant->Find("entitlement"), "\"entitlement\"", g.entitlement)) {
        return false;
      }
    }
    return true;
  }

  // A list of grants or null.
  bool NullableGrants(const Value& v, std::string_view what,
                      std::optional<std::vector<Grant>>& out) {
    // Null and an empty list stay distinct: null clears `out`, while [] leaves it holding a vector
    // without grants.
    if (v.IsNull()) {
      out.reset();
      return true;
    }
    return Grants(v, what, out.emplace());
  }

 private:
  std::string& why_;
};

bool ReadInstance(Reader& r, const Value& item, Instance& out) {
  const Value* spec = r.Structure(item, kStatInstance);
  // The chain stops at the first failure, so each Find is dereferenced only after Object has shown
  // that the key is present. The other readers use the same pattern.
  if (spec == nullptr ||
      !r.Object(*spec, "an instance", {"counter", "edition", "chandle", "resource_ids"}) ||
      !r.Text(*spec->Find("counter"), "\"counter\"", out.counter) ||
      !r.Integer(*spec->Find("edition"), "\"edition\"", out.edition) ||
      !r.Integer(*spec->Find("chandle"), "\"chandle\"", out.chandle)) {
    return false;
  }
  const Value& ids = *spec->Find("resource_ids");
  if (!ids.IsArray()) return r.Fail("\"resource_ids\" must be a list of map entries");
  for (const Value& entry : ids.items()) {
    const Value* pair = r.Structure(entry, "map-entry");
    if (pair == nullptr || !r.Object(*pair, "a map entry", {"key", "value"})) return false;
    // Entries are kept in the order of the request, repeated keys included, each as an element of
    // its own.
    auto& [key, value] = out.resource_ids.emplace_back();
    if (!r.Text(*pair->Find("key"), "a map entry's key", key) ||
        !r.Text(*pair->Find("value"), "a map entry's value", value)) {
      return false;
    }
  }
  return true;
}

// Writes the envelope shared by the failure answers; `member` is "result" or "error", depending on
// which kind of failure it carries.
std::string Answer(const Value& id, std::string_view member, Value content) {
  return json::Write(Value::Object(
      {{"jsonrpc", Value::String("2.0")}, {"id", id}, {std::string(member), std::move(content)}}));
}

}  // namespace

// Returns nothing on success and the refusal otherwise. On a refusal the call may be partly
// filled, with its id, service and operation as far as reading got.
std::optional<RpcFailure> ReadCall(std::string_view body, Call& call) {
  auto [doc, err] = json::Parse(body, kLimits);
  if (err) return RpcFailure{kParseError, "the body is not JSON: " + err.Text()};
  // The document moves into the call before any pointer into it is taken. Pointers into the local
  // `doc` would dangle once this function returns.
  call.document = std::move(doc);
  const Value& top = call.document;
  // The id is taken before the envelope is checked, so that a refusal further down can still be
  // answered with it.
  if (const Value* id = top.Find("id"); id != nullptr && (id->IsString() || id->IsNumber())) {
    call.id = *id;
  }
  auto invalid = [](std::string_view why) {
    return RpcFailure{kInvalidRequest, "not a dwix invoke request: " + std::string(why)};
  };
  if (!HasExactly(top, {"method", "params", "id", "jsonrpc"})) {
    return invalid("the request must hold exactly method, params, id and jsonrpc");
  }
  const Value& version = *top.Find("jsonrpc");
  const Value& method = *top.Find("method");
  if (!version.IsString() || version.text() != "2.0") return invalid("jsonrpc must be \"2.0\"");
  if (!method.IsString() || method.text() != "invoke") return invalid("method must be \"invoke\"");
  // An id of another type, such as null or an object, was not copied above and leaves call.id
  // null. This relies on the caller passing a Call whose id is still null.
  if (call.id.IsNull()) return invalid("id must be a string or a number");
  const Value& params = *top.Find("params");
  if (!HasExactly(params, {"input", "serviceId", "ctx", "operationId"})) {
    return invalid("params must hold exactly input, serviceId, ctx and operationId");
  }
  const Value& service = *params.Find("serviceId");
  const Value& operation = *params.Find("operationId");
  if (!service.IsString() || !operation.IsString()) {
    return invalid("serviceId and operationId must be strings");
  }
  call.service = service.text();
  call.operation = operation.text();

  const Value& ctx = *params.Find("ctx");
  const Value* app = ctx.Find("appCtx");
  const Value* security = ctx.Find("securityCtx");
  // The expected size depends on whether securityCtx was found. A ctx of appCtx and some unknown
  // key has two members where one is expected, and is refused.
  if (!ctx.IsObject() || app == nullptr ||
      ctx.members().size() != (security != nullptr ? 2u : 1u)) {
    return invalid("ctx must hold appCtx and, optionally, securityCtx");
  }
  if (!HasExactly(*app, {"opId"}) || !app->Find("opId")->IsString()) {
    return invalid("appCtx must be {\"opId\": text}");
  }
  // A securityCtx of any other form does not make the request invalid: reading goes on, and
  // has_security, scheme and token are left as they were.
  if (security != nullptr && HasExactly(*security, {"schemeId", "accessToken"}) &&
      security->Find("schemeId")->IsString() && security->Find("accessToken")->IsString()) {
    call.has_security = true;
    call.scheme = security->Find("schemeId")->text();
    call.token = security->Find("accessToken")->text();
  }

  const Value& input = *params.Find("input");
  const Value* tagged = input.Find("STRUCTURE");
  // A wrong wrapper is reported as invalid input, not as an invalid request, because the envelope
  // has passed and the service and operation are already known.
  if (!HasExactly(input, {"STRUCTURE"}) || !HasExactly(*tagged, {"operation-input"})) {
    return RpcFailure{kInvalidInput,
                      "the input must be {\"STRUCTURE\":{\"operation-input\": payload}}"};
  }
  // The payload's own form is not checked here; that falls to the reader for the operation.
  call.payload = tagged->Find("operation-input");
  return std::nullopt;
}

std::optional<std::int64_t> ReadSince(const Value& payload, std::string& why) {
  Reader r(why);
  std::int64_t since = 0;
  if (!r.Object(payload, "the input", {"since"}) ||
      !r.Integer(*payload.Find("since"), "\"since\"", since)) {
    return std::nullopt;
  }
  return since;
}

std::optional<std::string> ReadQueryId(const Value& payload, std::string& why) {
  Reader r(why);
  std::string id;
  if (!r.Object(payload, "the input", {"query"}) ||
      !r.Text(*payload.Find("query"), "\"query\"", id)) {
    return std::nullopt;
  }
  return id;
}

bool ReadEmpty(const Value& payload, std::string& why) {
  Reader r(why);
  // An empty key list accepts only an object without members: {} passes, while null or {"a":1} is
  // refused.
  return r.Object(payload, "the input", {});
}

std::optional<CreateSpec> ReadCreateSpec(const Value& payload, std::string& why) {
  Reader r(why);
  if (!r.Object(payload, "the input", {"spec"})) return std::nullopt;
  const Value* spec = r.Structure(*payload.Find("spec"), kCreateSpec);
  CreateSpec out;
  // Only the types are checked here. A time_to_live of 0 is read without complaint and refused
  // later by Query::Make.
  if (spec == nullptr || !r.Object(*spec, "the spec", {"view", "time_to_live", "instances"}) ||
      !r.Text(*spec->Find("view"), "\"view\"", out.view) ||
      !r.Integer(*spec->Find("time_to_live"), "\"time_to_live\"", out.time_to_live)) {
    return std::nullopt;
  }
  const Value& instances = *spec->Find("instances");
  if (!instances.IsArray()) {
    r.Fail("\"instances\" must be a list");
    return std::nullopt;
  }
  for (const Value& item : instances.items()) {
    // Each instance is read into its final place in the list. One bad instance discards the whole
    // spec, since `out` is local; an empty list is accepted.
    if (!ReadInstance(r, item, out.instances.emplace_back())) return std::nullopt;
  }
  return out;
}

std::optional<ProfileSpec> ReadProfileCreate(const Value& payload, std::string& why) {
  Reader r(why);
  if (!r.Object(payload, "the input", {"spec"})) return std::nullopt;
  const Value* spec = r.Structure(*payload.Find("spec"), kProfileCreateSpec);
  ProfileSpec out;
  // In a create the grants stand directly as a list or null, whereas the texts around them, and
  // the grants of an update, are wrapped in OPTIONAL.
  if (spec == nullptr ||
      !r.Object(*spec, "the spec", {"external_group_name", "grants", "domain", "issuer_alias"}) ||
      !r.OptionalText(*spec->Find("external_group_name"), "\"external_group_name\"",
                      out.external_group_name) ||
      !r.NullableGrants(*spec->Find("grants"), "\"grants\"", out.grants) ||
      !r.OptionalText(*spec->Find("domain"), "\"domain\"", out.domain) ||
      !r.OptionalText(*spec->Find("issuer_alias"), "\"issuer_alias\"", out.issuer_alias)) {
    return std::nullopt;
  }
  return out;
}

std::optional<ProfileSpec> ReadProfileFilter(const Value& payload, std::string& why) {
  Reader r(why);
  if (!r.Object(payload, "the input", {"filter"})) return std::nullopt;
  const Value* filter = r.Optional(*payload.Find("filter"), "\"filter\"");
  if (filter == nullptr) return std::nullopt;
  ProfileSpec out;
  // A null filter is valid and gives a spec with no field set, unlike a missing wrapper, which is
  // a refusal. The filter form has no grants key, so that field is never set here.
  if (filter->IsNull()) return out;
  const Value* spec = r.Structure(*filter, kProfileFilterSpec);
  if (spec == nullptr ||
      !r.Object(*spec, "the filter", {"external_group_name", "domain", "issuer_alias"}) ||
      !r.OptionalText(*spec->Find("external_group_name"), "\"external_group_name\"",
                      out.external_group_name) ||
      !r.OptionalText(*spec->Find("domain"), "\"domain\"", out.domain) ||
      !r.OptionalText(*spec->Find("issuer_alias"), "\"issuer_alias\"", out.issuer_alias)) {
    return std::nullopt;
  }
  return out;
}

std::optional<ProfileUpdate> ReadProfileUpdate(const Value& payload, std::string& why) {
  Reader r(why);
  ProfileUpdate out;
  if (!r.Object(payload, "the input", {"profile", "spec"}) ||
      !r.Text(*payload.Find("profile"), "\"profile\"", out.profile)) {
    return std::nullopt;
  }
  const Value* spec = r.Structure(*payload.Find("spec"), kProfileUpdateSpec);
  if (spec == nullptr || !r.Object(*spec, "the spec", {"grants"})) return std::nullopt;
  const Value* grants = r.Optional(*spec->Find("grants"), "\"grants\"");
  // After the wrapper is removed, a null leaves out.grants empty and a list fills it, so
  // {"OPTIONAL": []} reaches the profile store as an empty list and not as an absent one.
  if (grants == nullptr || !r.NullableGrants(*grants, "\"grants\"", out.grants)) {
    return std::nullopt;
  }
  return out;
}

// Stops right after "output":, so the caller must append exactly one JSON value and then
// kSuccessTail. For the id 7 the head is {"jsonrpc":"2.0","id":7,"result":{"output": and nothing
// more.
std::string SuccessHead(const Value& id) {
  std::string out = R"({"jsonrpc":"2.0","id":)";
  json::AppendValue(out, id);
  out += R"(,"result":{"output":)";
  return out;
}

std::string SuccessAnswer(const Value& id, std::string_view output_json) {
  std::string out = SuccessHead(id);
  // The text is copied as it stands, neither parsed nor escaped, so it has to be complete JSON
  // already.
  out += output_json;
  out += kSuccessTail;
  return out;
}

std::string ApiFailureAnswer(const Value& id, const ApiFailure& failure) {
  Value messages = Value::Array();
  // Without a message id the list of messages stays empty, and the default text and arguments are
  // not sent.
  if (!failure.message_id.empty()) {
    Value args = Value::Array();
    for (const std::string& arg : failure.args) args.Push(Value::String(arg));
    messages.Push(Value::Object({{"id", Value::String(failure.message_id)},
                                 {"default_message", Value::String(failure.default_message)},
                                 {"args", std::move(args)}}));
  }
  Value error = Value::Object(
      {{"error_type", Value::String(failure.error_type)}, {"messages", std::move(messages)}});
  // A refusal by the operation itself is still a JSON-RPC result, with the error inside it. The
  // top-level "error" member is kept for failures of the call, which RpcFailureAnswer writes.
  return Answer(id, "result", Value::Object({{"error", std::move(error)}}));
}

std::string RpcFailureAnswer(const Value& id, const RpcFailure& failure) {
  return Answer(id, "error",
                Value::Object({{"code", Value::Number(std::to_string(failure.code))},
                               {"message", Value::String(failure.message)}}));
}

Value Message(std::string id, std::string text) {
  return Value::Object({{"id", Value::String(std::move(id))},
                        {"default_message", Value::String(std::move(text))},
                        {"args", Value::Array()}});
}

}  // namespace peldor::testing::qbx
