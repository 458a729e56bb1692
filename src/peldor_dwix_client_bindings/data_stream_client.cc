/*
 * Describes the single operation "create" and leaves the calling and streaming to a ServiceClient.
 * Create passes the spec as the argument "Spec", the native name that the input structure maps to
 * the wire field "spec". Both factories end in the same class and differ only in that structure:
 * NewDataStreamClient hands the regular one to NewDataStreamClientPacking.
 */
#include "peldor_dwix_client_bindings/data_stream_client.h"

#include <utility>

#include "dwixlib/client/service_client.h"
#include "dwixruntime/bindings/record_binding.h"

namespace peldor::peldor_dwix_client_bindings {
namespace {

namespace bindings = dwixruntime::bindings;
using dwixlib::client::Arg;
using dwixlib::client::ClientOperation;
using namespace bindings::make;

constexpr const char* kDataStreamService = "com.tuvora.peldor.data_stream";

class dataStreamClient final : public DataStreamClient {
 public:
  // The input structure arrives as a plain function, which lets a caller put another one in its
  // place without a second client class.
  dataStreamClient(std::shared_ptr<dwixruntime::protocol::client::Connector> connector,
                   std::shared_ptr<const bindings::StructType> (*inputType)())
      : create_{.name = "create",
                .inputType = inputType,
                .resultType = [] { return Ref(DataStreamResultBindingType); }},
        client_(std::move(connector), kDataStreamService, {create_.name}) {}

  dwixlib::client::ResultStream<DataStreamResult> Create(DataStreamCreateSpec spec) override {
    return client_.Stream<DataStreamResult>(create_, {Arg("Spec", spec)});
  }
  bindings::BindingTypePtr GetErrorBindingType(std::string_view name) const override {
    return client_.GetErrorBindingType(name);
  }

 private:
  // Has to stay declared above client_: members are built in declaration order, and the
  // initializer of client_ reads create_.name.
  const ClientOperation create_;
  const dwixlib::client::ServiceClient client_;
};

}  // namespace

std::shared_ptr<DataStreamClient> NewDataStreamClient(
    std::shared_ptr<dwixruntime::protocol::client::Connector> connector) {
  return NewDataStreamClientPacking(std::move(connector), dataStreamCreateInputType);
}

std::shared_ptr<const bindings::StructType> dataStreamCreateInputType() {
  const bindings::FieldBinding fields[] = {{"spec", "Spec", Ref(DataStreamCreateSpecBindingType)}};
  return bindings::NewOperationInputType(fields);
}

std::shared_ptr<DataStreamClient> NewDataStreamClientPacking(
    std::shared_ptr<dwixruntime::protocol::client::Connector> connector,
    std::shared_ptr<const bindings::StructType> (*inputType)()) {
  return std::make_shared<dataStreamClient>(std::move(connector), inputType);
}

}  // namespace peldor::peldor_dwix_client_bindings
