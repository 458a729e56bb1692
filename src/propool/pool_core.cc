/*
 * Lends provider objects to calls and takes them back. A borrow passes the admission policy, then
 * tries the store and, if that has nothing, has a factory make an object; the release stores the
 * object again or drops it, depending on the call's error. Each successful borrow adds one to the
 * usage of its cause, so it needs one release with the same provider and cause to bring the count
 * back.
 */
#include "propool/pool_core.h"

#include <utility>

#include "plogger/field.h"
#include "propool/logger.h"
#include "statsprovider/errors.h"
#include "util/open_files.h"

namespace peldor::propool {
namespace {

// A failed call leaves its object suspect when the failure is not one the provider's API
// reported: a foreign error (transport, decoding, "Error: Not implemented") or a systemic one.
bool isSuspect(const base::Error& err) {
  if (!err) return false;
  // An error of another type ends the test here, so the systemic check sees provider errors alone.
  return err.As<statsprovider::StatsProviderError>() == nullptr ||
         statsprovider::IsAnySystemicError(err);
}

}  // namespace

// The callbacks capture `this`, so the core must stay at its address, and `config.Clock` must not
// be null. Without suppliers the two-lanes policy weighs the pool's own load against the soft
// limit of open files: with a limit of 1000 and a load of 950, it refuses about (950 - 900) /
// (1000 - 900), or half, of the calls it does not always admit.
poolCore::poolCore(factoryMap fmap, const Configuration& config)
    : fmap_(std::move(fmap)),
      clock_(*config.Clock),
      tele_([this] { return store_.count(); }),
      policy_(newPolicyOfficer(
          config.Policy,
          config.ResourcesInUse ? config.ResourcesInUse
                                : std::function<int64_t()>([this] { return totalResourceLoad(); }),
          config.MaxResourceSupplier ? config.MaxResourceSupplier
                                     : std::function<uint64_t()>(util::GetOpenFileSoftLimit))) {}

const base::Error& poolCore::noFactoryError() {
  static const base::Error err =
      base::Error::New("There is no factory for requested resource type");
  return err;
}

// Answers null after logging when no factory has the type, so callers must check. The factory
// stays owned by `fmap_`.
statsprovider::ProxyFactory* poolCore::factoryOf(const pcommon::RsrcType& type,
                                                 usage::ProviderProxyUsage cause) const {
  for (const auto& [t, f] : fmap_) {
    if (t == type) return f.get();
  }
  Loggers().Logger().Error(noFactoryError().Text(), plogger::Int("cause", cause),
                           plogger::String("rsrcType", type.str()));
  return nullptr;
}

base::Result<elementPtr> poolCore::borrow(const base::Context& ctx, const pcommon::RsrcId& rid,
                                          usage::ProviderProxyUsage cause,
                                          const statsprovider::Attributes& obj) {
  // Refused before anything is counted or taken, so the caller has nothing to release.
  if (!policy_->isAllowed(cause)) return {nullptr, RequestRejectedByProxyPoolError()};
  if (elementPtr e = store_.checkOut(rid)) {
    tele_.addUsage(cause, 1);
    return {std::move(e), {}};
  }
  return fabricate(ctx, rid, cause, obj);
}

// Runs without the store's lock, so a slow factory does not hold up other borrows. Two calls that
// both miss the same provider therefore each make an object.
base::Result<elementPtr> poolCore::fabricate(const base::Context& ctx, const pcommon::RsrcId& rid,
                                             usage::ProviderProxyUsage cause,
                                             const statsprovider::Attributes& obj) {
  statsprovider::ProxyFactory* factory = factoryOf(rid.RsrcType, cause);
  if (factory == nullptr) return {nullptr, noFactoryError()};
  statsprovider::Attributes record = obj;
  // The caller's own record goes first; the registered supplier is asked only without one, and if
  // it has none either the factory works from the id.
  if (!record) {
    // The loaded pointer keeps the supplier alive during the call even if another one is
    // registered meanwhile.
    if (std::shared_ptr<const ObjSupplier> supplier = objSupplier_.load())
      record = (*supplier)(rid);
  }
  auto [provider, err] = record ? factory->ByObj(ctx, record) : factory->ByRsrcId(ctx, rid);
  if (err) return {nullptr, err};
  if (!provider) {
    return {nullptr, base::Error::New("The factory of " + rid.RsrcType.str() +
                                      " answered no provider object")};
  }
  auto [pooled, perr] = provider->IsNetworkLayerPooled();
  if (perr) return {nullptr, perr};
  auto e = std::make_shared<poolElement>(std::move(provider), pooled, clock_.Now());
  // Counted after the last step that can answer an error, so a failed making leaves the usage as
  // it was.
  tele_.addFabricated();
  tele_.addUsage(cause, 1);
  // Stored at once, so that the calls coming next share it.
  if (e->isNetworkLayerPooled) checkIn(rid, e, true);
  return {std::move(e), {}};
}

void poolCore::checkIn(const pcommon::RsrcId& rid, const elementPtr& e, bool force) {
  // Stamped before it is listed: after a long call the old time could let a sweep drop the object
  // as soon as it is back.
  e->setLastCheckedIn(clock_.Now());
  // A shared element never left its list.
  if (e->isNetworkLayerPooled && !force) return;
  // Goes to the end of the list, where checkOut takes from, so the object returned last is lent
  // first and the others grow idle.
  store_.append(rid, e);
}

void poolCore::release(const pcommon::RsrcId& rid, usage::ProviderProxyUsage cause, elementPtr e,
                       const base::Error& err) {
  if (isSuspect(err)) {
    discard(rid, cause, std::move(e));
    return;
  }
  // Stored before the usage falls, so in between an exclusive object is counted twice rather than
  // not at all.
  checkIn(rid, e, false);
  tele_.addUsage(cause, -1);
}

void poolCore::discard(const pcommon::RsrcId& rid, usage::ProviderProxyUsage cause, elementPtr e) {
  Loggers().Logger().Warn("Discarding a provider proxy from pool",
                          plogger::String("rsrcType", rid.RsrcType.str()));
  tele_.addProxyDroppedDueToError();
  // An exclusive element already left its list at the borrow, so letting go of `e` is enough. A
  // shared one must be unlisted, or later calls would get it again; calls still running on it keep
  // it alive through their own references.
  if (e->isNetworkLayerPooled) store_.removeByCreatedAt(rid, e->createdAt);
  tele_.addUsage(cause, -1);
}

void poolCore::registerObjSupplier(ObjSupplier supplier) {
  // An empty function is stored as null, which fabricate reads as having no supplier.
  objSupplier_.store(supplier ? std::make_shared<const ObjSupplier>(std::move(supplier)) : nullptr);
}

}  // namespace peldor::propool
