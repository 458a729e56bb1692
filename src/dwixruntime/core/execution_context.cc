/*
 * Builds execution contexts and reads from them, treating a missing context or missing runtime
 * data as one without hooks. Metadata is written by layering a new cancellation context over the
 * current one and is read from the nearest layer. Response hooks are extended by building new
 * runtime data, so contexts that share the old data keep their own list.
 */
#include "dwixruntime/core/execution_context.h"

#include <map>

namespace peldor::dwixruntime::core {
namespace {

// All connection metadata of a context chain lives in one map per layer: each layer copies the
// map of the layer below and adds its value, so the nearest layer holds every key set so far.
using MetadataMap = std::map<std::string, base::reflect::Any, std::less<>>;
inline constexpr base::ContextKey<MetadataMap> kConnectionMetadata{"dwix connection metadata"};

// The getters below return references, so the empty lists need static lifetime; a local vector
// would dangle.
const std::vector<RequestProcessor> kNoProcessors;
const std::vector<ResponseAcceptor> kNoAcceptors;

}  // namespace

const std::vector<RequestProcessor>& GetRequestProcessors(
    const std::shared_ptr<RuntimeData>& data) {
  return data == nullptr ? kNoProcessors : data->GetRequestProcessors();
}

const std::vector<ResponseAcceptor>& GetResponseAcceptors(
    const std::shared_ptr<RuntimeData>& data) {
  return data == nullptr ? kNoAcceptors : data->GetResponseAcceptors();
}

void ExecutionContext::SetConnectionMetadata(const ConnectionMetadataKey& key,
                                             base::reflect::Any metadata) {
  MetadataMap all;
  // Value gives only the nearest map, so the copy carries the older keys along: without it,
  // setting "RESTMetadata" after "StreamingResponse" would hide the latter.
  if (const MetadataMap* below = ctx_.Value(kConnectionMetadata)) all = *below;
  all.insert_or_assign(key, std::move(metadata));
  ctx_ = base::WithValue(ctx_, kConnectionMetadata, std::move(all));
}

base::Result<base::reflect::Any> ExecutionContext::ConnectionMetadata(
    const ConnectionMetadataKey& key) const {
  if (const MetadataMap* all = ctx_.Value(kConnectionMetadata)) {
    if (auto it = all->find(key); it != all->end()) return {it->second, {}};
  }
  return {{}, base::Error::New("cannot fetch metadata, it has not been set")};
}

ExecutionContextPtr ExecutionContext::WithResponseAcceptor(ResponseAcceptor acceptor) const {
  // A copy, so push_back touches neither this context's runtime data nor the shared empty list;
  // with no runtime data the result holds just the new acceptor.
  std::vector<ResponseAcceptor> acceptors = GetResponseAcceptors(runtimeData_);
  acceptors.push_back(std::move(acceptor));
  return std::make_shared<ExecutionContext>(
      applicationContext_, securityContext_,
      NewRuntimeData(GetRequestProcessors(runtimeData_), std::move(acceptors)), ctx_);
}

ExecutionContextPtr NewExecutionContext(std::shared_ptr<ApplicationContext> applicationContext,
                                        std::shared_ptr<SecurityContext> securityContext) {
  // Only the application context gets a replacement; a null security context stays null, and
  // readers of SecurityContext() must expect that.
  if (applicationContext == nullptr) applicationContext = NewApplicationContext();
  return std::make_shared<ExecutionContext>(std::move(applicationContext),
                                            std::move(securityContext), NewRuntimeData({}, {}),
                                            base::Context::Background());
}

std::shared_ptr<RuntimeData> RuntimeDataOf(const ExecutionContextPtr& ctx) {
  return ctx == nullptr ? nullptr : ctx->RuntimeData();
}

l10n::MessageFormatterPtr GetMessageFormatter(const ExecutionContextPtr& ctx,
                                              const l10n::LocalizableMessageFactory& m) {
  if (ctx == nullptr || ctx->ApplicationContext() == nullptr) return m.GetDefaultFormatter();
  const core::ApplicationContext& app = *ctx->ApplicationContext();
  auto [formatter, err] = m.GetFormatterForLocalizationParams(app.GetProperty("accept-language"),
                                                              app.GetProperty("format-locale"),
                                                              app.GetProperty("timezone"));
  // A null formatter counts as a failure even when no error came with it.
  if (err || formatter == nullptr) return m.GetDefaultFormatter();
  return formatter;
}

}  // namespace peldor::dwixruntime::core
