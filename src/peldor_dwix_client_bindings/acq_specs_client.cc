/*
 * Turns each method of the acquisition-specs client into one call on a shared ServiceClient. A
 * call pairs a constant operation descriptor, which names the operation and the functions giving
 * its input and result bindings, with the native arguments. The input structure built at the end
 * of the file decides under which wire name each argument travels. Operations that answer a value
 * go through Call, the others through CallVoid.
 */
#include "peldor_dwix_client_bindings/acq_specs_client.h"

#include <utility>

#include "dwixlib/client/service_client.h"
#include "dwixruntime/bindings/record_binding.h"

namespace peldor::peldor_dwix_client_bindings {
namespace {

namespace bindings = dwixruntime::bindings;
using bindings::FieldBinding;
using dwixlib::client::Arg;
using dwixlib::client::ClientOperation;
using namespace bindings::make;

constexpr const char* kAcqSpecsService = "com.tuvora.peldor.acq_specs";

// "id" is the name on the wire; "Id" is the native name, which must match the one given to Arg in
// the calls below.
FieldBinding IdField() { return {"id", "Id", Id()}; }

// The descriptors hold the functions, not their results, so no binding is built while these
// constants are initialised.
const ClientOperation kCreate = {
    .name = "create", .inputType = acqSpecsCreateInputType, .resultType = [] { return Id(); }};
// No resultType, since Delete goes through CallVoid and reads no output; kUpdate does the same.
const ClientOperation kDelete = {.name = "delete", .inputType = acqSpecsDeleteInputType};
const ClientOperation kList = {.name = "list",
                               .inputType = acqSpecsListInputType,
                               .resultType = [] { return Ref(AcqSpecsListResultBindingType); }};
const ClientOperation kGet = {.name = "get", .inputType = acqSpecsGetInputType, .resultType = [] {
                                return Ref(AcqSpecsInfoBindingType);
                              }};
const ClientOperation kUpdate = {.name = "update", .inputType = acqSpecsUpdateInputType};

class acqSpecsClient final : public AcqSpecsClient {
 public:
  // The operation names come from the descriptors, so each is spelled in one place.
  explicit acqSpecsClient(std::shared_ptr<dwixruntime::protocol::client::Connector> connector)
      : client_(std::move(connector), kAcqSpecsService,
                {kCreate.name, kDelete.name, kList.name, kGet.name, kUpdate.name}) {}

  base::Result<std::string> Create(AcqSpecsCreateSpec acqSpec) override {
    return client_.Call<std::string>(kCreate, {Arg("AcqSpec", acqSpec)});
  }
  base::Error Delete(const std::string& id) override {
    return client_.CallVoid(kDelete, {Arg("Id", id)});
  }
  // An absent filter is still passed as an argument and goes out as an unset optional, not as a
  // missing field.
  base::Result<AcqSpecsListResult> List(const std::optional<AcqSpecsFilterSpec>& filter) override {
    return client_.Call<AcqSpecsListResult>(kList, {Arg("Filter", filter)});
  }
  base::Result<AcqSpecsInfo> Get(const std::string& id) override {
    return client_.Call<AcqSpecsInfo>(kGet, {Arg("Id", id)});
  }
  base::Error Update(const std::string& id, AcqSpecsUpdateSpec acqSpec) override {
    // Both arguments are matched to acqSpecsUpdateInputType, which declares "Id" and "AcqSpec".
    return client_.CallVoid(kUpdate, {Arg("Id", id), Arg("AcqSpec", acqSpec)});
  }
  bindings::BindingTypePtr GetErrorBindingType(std::string_view name) const override {
    return client_.GetErrorBindingType(name);
  }

 private:
  const dwixlib::client::ServiceClient client_;
};

}  // namespace

std::shared_ptr<AcqSpecsClient> NewAcqSpecsClient(
    std::shared_ptr<dwixruntime::protocol::client::Connector> connector) {
  return std::make_shared<acqSpecsClient>(std::move(connector));
}

std::shared_ptr<const bindings::StructType> acqSpecsCreateInputType() {
  const FieldBinding fields[] = {{"acq_spec", "AcqSpec", Ref(AcqSpecsCreateSpecBindingType)}};
  return bindings::NewOperationInputType(fields);
}

std::shared_ptr<const bindings::StructType> acqSpecsDeleteInputType() {
  const FieldBinding fields[] = {IdField()};
  return bindings::NewOperationInputType(fields);
}

std::shared_ptr<const bindings::StructType> acqSpecsListInputType() {
  // Optional lets std::nullopt convert; the request then holds "filter":{"OPTIONAL":null}.
  const FieldBinding fields[] = {
      {"filter", "Filter", Optional(Ref(AcqSpecsFilterSpecBindingType))}};
  return bindings::NewOperationInputType(fields);
}

std::shared_ptr<const bindings::StructType> acqSpecsGetInputType() {
  const FieldBinding fields[] = {IdField()};
  return bindings::NewOperationInputType(fields);
}

std::shared_ptr<const bindings::StructType> acqSpecsUpdateInputType() {
  const FieldBinding fields[] = {IdField(),
                                 {"acq_spec", "AcqSpec", Ref(AcqSpecsUpdateSpecBindingType)}};
  return bindings::NewOperationInputType(fields);
}

}  // namespace peldor::peldor_dwix_client_bindings
