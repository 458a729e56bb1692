// The session service "com.tuvora.kivra.session" as its provider implements it: a caller
// authenticated with a SAML token opens an API session, and a caller authenticated with the
// session's id reads or ends it. No operation takes a parameter: the session concerned is always
// the caller's own, as the call's security context names it.
//
// The provider is called from many request threads at once.
#pragma once

#include <string>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/date_time.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/core/execution_context.h"

namespace peldor::dwixgen::kivra {

// The structure "com.tuvora.kivra.session.info": wire names "user", "created_time" and
// "last_accessed_time"; both times are written in UTC to the millisecond.
struct SessionInfo : dwixruntime::bindings::LoggedStructureOf<SessionInfo> {
  std::string User;
  dwixruntime::bindings::DateTime CreatedTime;
  dwixruntime::bindings::DateTime LastAccessedTime;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(SessionInfo, "kivra", PELDOR_FIELD(User, ""), PELDOR_FIELD(CreatedTime, ""),
              PELDOR_FIELD(LastAccessedTime, ""))

dwixruntime::bindings::BindingTypePtr SessionInfoBindingType();

class SessionProvider {
 public:
  virtual ~SessionProvider() = default;
  // The new session's id.
  virtual base::Result<std::string> Create(const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
  virtual base::Error Delete(const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
  virtual base::Result<SessionInfo> Get(const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

}  // namespace peldor::dwixgen::kivra
