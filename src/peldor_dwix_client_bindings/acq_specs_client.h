// AcqSpecsClient: the client of the acquisition-specs service "com.tuvora.peldor.acq_specs" of
// another instance, over a JSON-RPC connector: create, delete, list, read and change its
// acquisition specs. Each method takes the operation's inputs in order and answers the native
// result, or the empty result beside an error:
//   - an error reply is its standard error record made an error (its text is the error id; read
//     the record back with dwixlib::dwix::std_::errors::AsStdError). Failures of the connection
//     come the same way: service_unavailable for a refused connection, timed_out for a time-out;
//   - an error id the client knows no binding for, or a reply that does not convert, gives a
//     plain error of the conversion messages, each after one blank (" Binding type cannot be
//     nil");
//   - an input that does not convert gives that plain error too, and nothing is sent.
// Delete and Update never look at the reply's output.
//
// The service declares only standard errors, so the client has none of its own. It keeps no
// state between calls and builds each call's execution context afresh, so a security context
// set on the shared connector applies from the next call on; any number of threads may call it
// at once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/protocol/client/client_connector.h"
#include "peldor_dwix_client_bindings/acq_specs_types.h"

namespace peldor::peldor_dwix_client_bindings {

class AcqSpecsClient {
 public:
  virtual ~AcqSpecsClient() = default;

  // The new spec's id.
  virtual base::Result<std::string> Create(AcqSpecsCreateSpec acqSpec) = 0;
  virtual base::Error Delete(const std::string& id) = 0;
  // Without a filter, the serving instance's first page of every spec.
  virtual base::Result<AcqSpecsListResult> List(
      const std::optional<AcqSpecsFilterSpec>& filter) = 0;
  virtual base::Result<AcqSpecsInfo> Get(const std::string& id) = 0;
  virtual base::Error Update(const std::string& id, AcqSpecsUpdateSpec acqSpec) = 0;
  // The binding of an error reply's name: the client's own (none), else the standard one; null
  // for a name in neither table.
  virtual dwixruntime::bindings::BindingTypePtr GetErrorBindingType(
      std::string_view name) const = 0;
};

// Never fails and sends nothing.
std::shared_ptr<AcqSpecsClient> NewAcqSpecsClient(
    std::shared_ptr<dwixruntime::protocol::client::Connector> connector);

// The "operation-input" structure of each operation, as the serving skeleton reads it.
std::shared_ptr<const dwixruntime::bindings::StructType> acqSpecsCreateInputType();
std::shared_ptr<const dwixruntime::bindings::StructType> acqSpecsDeleteInputType();
std::shared_ptr<const dwixruntime::bindings::StructType> acqSpecsListInputType();
std::shared_ptr<const dwixruntime::bindings::StructType> acqSpecsGetInputType();
std::shared_ptr<const dwixruntime::bindings::StructType> acqSpecsUpdateInputType();

}  // namespace peldor::peldor_dwix_client_bindings
