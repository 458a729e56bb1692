/*
 * Describes the session service to the runtime: the record type of SessionInfo, and a table of
 * three operations that ties each name to a provider method, an output type, its declared errors
 * and a REST route. A call is matched to its table entry, runs the provider's method and has its
 * result written by the declared output type.
 */
#include "dwixgen/kivra/session_api_interface.h"

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/record_binding.h"

namespace peldor::dwixgen::kivra {

using dwixruntime::bindings::BindingTypePtr;
using namespace dwixruntime::bindings::make;

BindingTypePtr SessionInfo::GetType_() const { return SessionInfoBindingType(); }

BindingTypePtr SessionInfoBindingType() {
  // Each entry joins the name on the wire, the name of the struct's field and its type. Renaming a
  // field of SessionInfo means changing the middle text as well, while the first text is what
  // clients see.
  return dwixruntime::bindings::NewRecordType<SessionInfo>(
      "com.tuvora.kivra.session.info", {{"user", "User", String()},
                                        {"created_time", "CreatedTime", DateTime()},
                                        {"last_accessed_time", "LastAccessedTime", DateTime()}});
}

std::shared_ptr<dwixruntime::core::ApiInterface> NewSessionApiInterface(
    std::shared_ptr<SessionProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  using peldor::Calls;
  // All three operations share the path "/session" and differ only in the HTTP method. Building
  // the table does not call the provider, so a null impl is enough for reading metadata. "get"
  // hands Ref the function SessionInfoBindingType itself, not a type already built.
  return peldor::NewApiSkeleton({.id = "com.tuvora.kivra.session",
                                 .skeletonName = "SessionApiInterface",
                                 .operations = {
                                     {.name = "create",
                                      .parameters = {},
                                      .output = Secret(),
                                      .errors = {kUnauthenticated, kServiceUnavailable},
                                      .call = Calls<&SessionProvider::Create>(impl),
                                      .rest = {.httpMethod = "POST", .urlTemplate = "/session"}},
                                     {.name = "delete",
                                      .parameters = {},
                                      .output = Void(),
                                      .errors = {kUnauthenticated, kServiceUnavailable},
                                      .call = Calls<&SessionProvider::Delete>(impl),
                                      .rest = {.httpMethod = "DELETE", .urlTemplate = "/session"}},
                                     {.name = "get",
                                      .parameters = {},
                                      .output = Ref(SessionInfoBindingType),
                                      .errors = {kUnauthenticated, kServiceUnavailable},
                                      .call = Calls<&SessionProvider::Get>(impl),
                                      .rest = {.httpMethod = "GET", .urlTemplate = "/session"}},
                                 }});
}

}  // namespace peldor::dwixgen::kivra
