/*
 * Turns interface calls into requests of two dwix clients and their replies and errors back into
 * the provider's own types. CreateQuery and GetStream share one pattern: send, map the error with
 * processDwixError, and on the unauthenticated code call updateSecurityContext and send once more.
 * Because the mapping comes first, the decision to repeat rests on the mapped code, not on the
 * dwix error type. The clients are built on the same connector objects that updateSecurityContext
 * changes, so a renewed context reaches later calls without a new client.
 */
#include "statsprovider/implementation/dwixstatsprovider/dwixstatsprovider.h"

#include <string>
#include <utility>
#include <vector>

#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixlib/dwix/std/localizable_message.h"
#include "dwixruntime/bindings/native.h"
#include "dwixruntime/core/security_context.h"
#include "plogger/field.h"
#include "statsprovider/client_bindings/stats/provider/queries_client.h"
#include "statsprovider/client_bindings/stats/provider/stream_client.h"
#include "statsprovider/errors.h"
#include "statsprovider/implementation/dwixstatsprovider/logger.h"
#include "statsprovider/statsproviderutil/dwix_stream.h"
#include "statsprovider/statsproviderutil/errors.h"
#include "statsprovider/statsproviderutil/saml_security_context.h"

namespace peldor::statsprovider::implementation::dwixstatsprovider {
namespace {

namespace bindings = client_bindings::stats::provider;
namespace errors = dwixlib::dwix::std_::errors;
namespace std_ = dwixlib::dwix::std_;
using dwixruntime::protocol::client::JsonRpcConnector;

constexpr const char* kNotImplemented = "Error: Not implemented";

// A plain error and not a StatsProviderError, so callers that look for an error code find none in
// it.
base::Error NotImplemented() { return base::Error::New(kNotImplemented); }

// The API error of a standard error record that reports a refused request.
template <class Record>
base::Error ApiError(const Record& record) {
  std::vector<Message> messages;
  // Messages is optional in the record; without it the API error simply has an empty list.
  if (record.Messages) {
    messages.reserve(record.Messages->size());
    for (const std_::LocalizableMessage& m : *record.Messages) {
      // The braces fill Message by position: text, arguments, id. CreateResultOf fills a different
      // type whose id comes first, so the two lists must not be swapped.
      messages.push_back({m.DefaultMessage, m.Args.value_or(std::vector<std::string>{}), m.Id});
    }
  }
  std::string errorType = record.ErrorType ? record.ErrorType->value : std::string();
  return statsproviderutil::ConstructApiError(std::move(messages), "", std::move(errorType));
}

// Tests for the record type alone. It serves the errors whose content is not passed on, while the
// API errors in processDwixError need the record itself.
template <class Record>
bool Holds(const base::Error& err) {
  return errors::AsStdError<Record>(err) != nullptr;
}

// No error in gives no error out, so callers can pass a reply's error through without testing it
// first.
base::Error processDwixError(const base::Error& err) {
  if (!err) return {};
  // These three leave early because their messages and error type go to the caller as an API
  // error; the records further down contribute just a code.
  if (const auto* e = errors::AsStdError<errors::InvalidArgument>(err)) return ApiError(*e);
  if (const auto* e = errors::AsStdError<errors::NotFound>(err)) return ApiError(*e);
  if (const auto* e = errors::AsStdError<errors::AlreadyInDesiredState>(err)) return ApiError(*e);
  // The default for whatever matches no branch below, for example a resource_busy record or a
  // timeout.
  std::string_view code = OtherError;
  if (Holds<errors::Unauthenticated>(err)) {
    code = DwixUnauthenticated;
  } else if (Holds<errors::Unauthorized>(err)) {
    code = DwixUnauthorized;
  } else if (Holds<errors::UnableToAllocateResource>(err)) {
    code = DwixUnableToAllocateResource;
  } else if (Holds<errors::ServiceUnavailable>(err)) {
    code = ServiceNotAvailable;
  }
  // The code is chosen here but the text stays that of the original error: a service_unavailable
  // record gives the code ServiceNotAvailable with the text
  // "com.tuvora.dwix.std.errors.service_unavailable".
  return statsproviderutil::ConstructSystemicError(code, err.Text(), "");
}

// Maps each counter instance in order. For example {"cpu.usage", 0, 0} becomes edition 0 with no
// handle, and {"mem.usage", 2, 9} becomes edition 2 with handle 9.
bindings::QueriesCreateSpec QueriesCreateSpecOf(const CreateSpec& spec) {
  bindings::QueriesCreateSpec out;
  out.TimeToLive = spec.TimeToLive;
  out.Instances.reserve(spec.CounterInstances.size());
  for (const CounterInstance& instance : spec.CounterInstances) {
    // The reference points into the vector and is used within this round alone, before the next
    // emplace_back.
    bindings::CounterInstance& i = out.Instances.emplace_back();
    i.Counter = instance.Cid.str();
    // The edition always travels, 0 included; a handle of 0 is no handle.
    i.Edition = instance.Mid;
    if (instance.Chandle != 0) i.Chandle = instance.Chandle;
    i.ResourceIds = instance.ResourceIds;
  }
  return out;
}

// Keeps absent and present apart: an empty optional leaves Optional_ as it was constructed, which
// reads as nil, and a set one is stored as a native value that is read back with the same type T.
template <class T>
Optional Wrapped(const std::optional<T>& value) {
  Optional out;
  if (value) out.Optional_ = dwixruntime::bindings::MakeNative(*value);
  return out;
}

// Takes the reply by rvalue because its strings are moved out, not copied; the caller must not
// read the reply afterwards.
CreateResult CreateResultOf(bindings::QueriesCreateResult&& reply) {
  CreateResult out;
  out.Query = std::move(reply.Query);
  out.Messages.reserve(reply.Messages.size());
  for (std_::LocalizableMessage& m : reply.Messages) {
    // Filled by position again, id first. Args may be missing and then becomes an empty list,
    // whereas Localized and Params stay distinguishable as nil.
    out.Messages.push_back({std::move(m.Id), std::move(m.DefaultMessage),
                            std::move(m.Args).value_or(std::vector<std::string>{}),
                            Wrapped(m.Localized), Wrapped(m.Params)});
  }
  return out;
}

class dwixStatsProvider final : public Interface {
 public:
  dwixStatsProvider(std::shared_ptr<JsonRpcConnector> pullConnector,
                    std::shared_ptr<JsonRpcConnector> streamConnector,
                    std::shared_ptr<AuthProvider> authProvider, bool isNetworkLayerPooled)
      : pullConnector_(std::move(pullConnector)),
        streamConnector_(std::move(streamConnector)),
        authProvider_(std::move(authProvider)),
        queriesClient_(bindings::NewQueriesClient(pullConnector_)),
        streamClient_(bindings::NewStreamClient(streamConnector_)),
        isNetworkLayerPooled_(isNetworkLayerPooled) {}

  base::Result<CreateResult> CreateQuery(const base::Context& ctx,
                                         const CreateSpec& spec) override {
    // Converted once and kept, so the repeat after a token renewal sends exactly the same spec.
    const bindings::QueriesCreateSpec createSpec = QueriesCreateSpecOf(spec);
    base::Result<bindings::QueriesCreateResult> reply = queriesClient_->Create(createSpec);
    base::Error err = processDwixError(reply.err);
    if (IsSystemicError(err, DwixUnauthenticated)) {
      Loggers().Logger().Info(
          "Received Unauthenticated error for CreateQuery; updating security context");
      // Without a new token a second request would be refused again, so the fetch's error ends the
      // call here.
      if (base::Error fetchErr = updateSecurityContext(ctx)) return {{}, fetchErr};
      reply = queriesClient_->Create(createSpec);
      // The error is mapped anew and there is no loop: a second refusal falls through to the check
      // below and is returned.
      err = processDwixError(reply.err);
    }
    if (err) return {{}, err};
    return {CreateResultOf(std::move(reply.value)), {}};
  }

  base::Result<StreamHandler> GetStream(const base::Context& ctx, const QueryID* query,
                                        const StreamSpec& spec) override {
    // A null query is refused before it is dereferenced for the request.
    if (query == nullptr) return {{}, base::Error::New("query is nil")};
    bindings::StreamCreateSpec createSpec;
    createSpec.Interval = spec.Interval;
    createSpec.Timeout = spec.Timeout;
    createSpec.Buffer = spec.Buffer;
    base::Error err = processDwixError(streamClient_->Create(query->str(), createSpec));
    if (IsSystemicError(err, DwixUnauthenticated)) {
      Loggers().Logger().Info(
          "Received Unauthenticated error for GetStream; updating security context");
      // As in CreateQuery, a failed fetch returns before the stream is created or attached.
      if (base::Error fetchErr = updateSecurityContext(ctx)) return {{}, fetchErr};
      err = processDwixError(streamClient_->Create(query->str(), createSpec));
    }
    // A stream that already exists is attached to as it is.
    if (err && !IsAPIError(err, AlreadyInDesiredState)) return {{}, err};

    // The position to resume from belongs to the attach, not to the creation, so it also applies
    // to a stream that already existed.
    bindings::StreamAttachSpec attachSpec;
    attachSpec.ClientId = spec.ClientId;
    if (spec.FromTimestamp) attachSpec.FromTimestamp = *spec.FromTimestamp;
    // The error returned here is empty whatever the attach does; its failures reach the caller
    // through the handler's error channel.
    return {statsproviderutil::StreamHandlerOf(streamClient_->Attach(query->str(), attachSpec)),
            {}};
  }

  base::Result<bool> IsAvailable(const base::Context&) override {
    return {false, NotImplemented()};
  }
  base::Result<bool> IsNetworkLayerPooled() override { return {isNetworkLayerPooled_, {}}; }
  base::Result<ListResult> ListCounters(const base::Context&, std::int64_t) override {
    return {{}, NotImplemented()};
  }
  base::Result<QueryInfo> GetQuery(const base::Context&, const QueryID&) override {
    return {{}, NotImplemented()};
  }
  base::Result<std::vector<QueryID>> ListQueries(const base::Context&) override {
    return {{}, NotImplemented()};
  }
  base::Result<ExecuteResult> ExecuteQuery(const base::Context&, const QueryID&) override {
    return {{}, NotImplemented()};
  }
  base::Error UpdateQuery(const base::Context&, const QueryID&, const UpdateSpec&) override {
    return NotImplemented();
  }
  base::Error DeleteQuery(const base::Context&, const QueryID&) override {
    return NotImplemented();
  }

 private:
  // Fetches a token and makes one security context of it the context of both connectors.
  base::Error updateSecurityContext(const base::Context& ctx) {
    auto [sc, err] = authProvider_->GetSecurityContext(ctx);
    if (err) {
      Loggers().Logger().Error("Error getting security context", plogger::Err(err));
      // Uses the code a refused request would have, so callers see Unauthenticated whether the
      // fetch or the repeat failed; the text tells them apart.
      return statsproviderutil::ConstructSystemicError(DwixUnauthenticated, err.Text(), "");
    }
    // Built whole before it is shared: calls starting meanwhile read the old one or this one.
    std::shared_ptr<dwixruntime::core::SecurityContext> shared =
        statsproviderutil::NewSamlSecurityContext(std::move(sc));
    // Both connectors share one context object, so a renewal caused by CreateQuery also serves the
    // stream calls and the other way round. They are set one after the other, so for a moment the
    // two may differ.
    pullConnector_->SetSecurityContext(shared);
    streamConnector_->SetSecurityContext(std::move(shared));
    return {};
  }

  // Members are initialised in declaration order. The connectors must stay above the clients,
  // because the constructor builds the clients from these members after the parameters have been
  // moved from.
  const std::shared_ptr<JsonRpcConnector> pullConnector_;
  const std::shared_ptr<JsonRpcConnector> streamConnector_;
  const std::shared_ptr<AuthProvider> authProvider_;
  const std::shared_ptr<bindings::QueriesClient> queriesClient_;
  const std::shared_ptr<bindings::StreamClient> streamClient_;
  // Reported by IsNetworkLayerPooled as the creator passed it; it changes nothing in how requests
  // are sent.
  const bool isNetworkLayerPooled_;
};

}  // namespace

base::Result<std::shared_ptr<Interface>> NewDwixStatsProvider(
    std::shared_ptr<JsonRpcConnector> pullConnector,
    std::shared_ptr<JsonRpcConnector> streamConnector, std::shared_ptr<AuthProvider> authProvider,
    bool isNetworkLayerPooled) {
  // Checked here because the constructor hands the connectors to the clients, and the methods call
  // the AuthProvider, without a test of their own.
  if (!pullConnector || !streamConnector || !authProvider) {
    return {nullptr, base::Error::New("Invalid arguments")};
  }
  return {std::make_shared<dwixStatsProvider>(std::move(pullConnector), std::move(streamConnector),
                                              std::move(authProvider), isNetworkLayerPooled),
          {}};
}

}  // namespace peldor::statsprovider::implementation::dwixstatsprovider
