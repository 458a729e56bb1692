// For tests of the acquisition-spec service: the real acquisition-spec manager over a store of
// the test's choosing, callers' execution contexts, and what an answered error says.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "acqspecmgr/manager_test_util.h"
#include "dwix/common/localized_error.h"
#include "dwixgen/peldor/impl/acq_specs_impl.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/security/user_identity.h"
#include "testing/source_root.h"

namespace peldor::dwixgen::peldor::impl::testutil {

// A create request for one counter of the host `host`; every other member left out.
inline AcqSpecsCreateSpec HostSpec(const std::string& host) {
  AcqSpecsCreateSpec spec;
  spec.Counters.CidMid.emplace();
  spec.Counters.CidMid->Cid = "cpu.usage";
  RsrcId& rsrc = spec.Resources.emplace_back();
  rsrc.Type_ = "HOST";
  rsrc.IdValue = host;
  return spec;
}

// The manager as start-up runs it, on the system clock, over `store`.
inline std::shared_ptr<acqspecmgr::Interface> StartManager(
    std::shared_ptr<dataaccess::AcqSpecDataInterface> store) {
  namespace fakes = acqspecmgr::testutil;
  acqspecmgr::Handles handles =
      acqspecmgr::Start({.Ctx = base::Context::Background(),
                         .ActionOnPanic = [] {},
                         .Coredb = std::move(store),
                         .QpHandler = std::make_shared<fakes::IdleQPHandler>(),
                         .RsrcRegistrar = std::make_shared<fakes::IdleRegistrar>(),
                         .CntrSetMgr = std::make_shared<fakes::FakeCounterSets>(),
                         .Commmgr = std::make_shared<fakes::RecordingHandler>(),
                         .RuntimeEnv = "",
                         .Clock = &base::SystemClock()});
  EXPECT_TRUE(handles.manager);
  return handles.manager;
}

// A call by `user` (no identity at all when empty).
inline dwixruntime::core::ExecutionContextPtr CallBy(const std::string& user) {
  auto security = dwixruntime::core::NewSecurityContextImpl();
  if (!user.empty()) {
    security->SetProperty("authnIdentity",
                          dwixruntime::security::IdentityProperty(
                              std::make_shared<dwixruntime::security::UserIdentity>(user)));
  }
  return dwixruntime::core::NewExecutionContext(nullptr, security);
}

// What an error says: the standard error's id, its one message's id (without
// "com.tuvora.peldor.") and arguments, integers in decimal.
struct Answer {
  std::string error;
  std::string msgId;
  std::map<std::string, std::string> args;
  bool operator==(const Answer&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Answer& a) {
  os << a.error << " " << a.msgId;
  for (const auto& [k, v] : a.args) os << " " << k << "=" << v;
  return os;
}

template <class... Kinds>
const dwixlib::dwix::std_::LocalizableMessage* OnlyMessage(const base::Error& err) {
  namespace errors = dwixlib::dwix::std_::errors;
  const dwixlib::dwix::std_::LocalizableMessage* found = nullptr;
  (
      [&] {
        const Kinds* record = errors::AsStdError<Kinds>(err);
        if (record != nullptr && record->Messages && record->Messages->size() == 1) {
          found = &record->Messages->front();
        }
      }(),
      ...);
  return found;
}

inline Answer Answered(const base::Error& err) {
  namespace errors = dwixlib::dwix::std_::errors;
  Answer a{err ? err.Text() : "none", "", {}};
  const auto* message = OnlyMessage<errors::Error, errors::NotFound, errors::InvalidArgument>(err);
  if (message == nullptr) return a;
  constexpr std::string_view kPrefix = "com.tuvora.peldor.";
  a.msgId = message->Id.starts_with(kPrefix) ? message->Id.substr(kPrefix.size()) : message->Id;
  if (message->Params) {
    for (const auto& [name, param] : *message->Params) {
      a.args[name] = param.S ? *param.S : param.I ? std::to_string(*param.I) : "?";
    }
  }
  return a;
}

inline Answer Err(std::string kind, std::string msgId,
                  std::map<std::string, std::string> args = {}) {
  return {"com.tuvora.dwix.std.errors." + kind, std::move(msgId), std::move(args)};
}

// The message bundle of the checkout, so errors carry their texts.
inline void UseRepositoryBundle() {
  dwix::common::InitLocalizer(::peldor::testing::SourceRoot() + "/resources/messages");
}

}  // namespace peldor::dwixgen::peldor::impl::testutil
