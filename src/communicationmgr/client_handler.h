// What the communication manager hands to and asks of the handler of one push endpoint: the
// common data format of a sample on its way out, the client specification and the handler
// interface.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "dbs/records/column_types.h"
#include "dbs/records/endpoint_spec.h"
#include "pcommon/rsrc_id.h"
#include "statsprovider/resource_addr.h"

namespace peldor::communicationmgr {

// One sample: a counter value of one resource, served by one provider.
struct CommonDataPoint {
  std::string CID;
  int64_t MID = 0;
  std::vector<statsprovider::ResourceID> ResourceIdentifier;
  int64_t Timestamp = 0;  // epoch seconds
  double Val = 0;
  std::string DataPointType;  // not read here
  std::map<std::string, std::string> Tag;
  pcommon::RsrcId Provider;
};

// One sample on its way to the push endpoints.
struct CommonDataFormat {
  std::vector<dbs::DbID> AcqSpecIDs;  // not read here
  CommonDataPoint Metric;
};

// A batch of samples, shared read-only by every handler that receives it.
using CommonDataBatch = std::shared_ptr<const std::vector<CommonDataFormat>>;

// The decimal row id of an endpoint spec.
using ClientID = std::string;

// A kind of client specification the component does not support.
struct UnsupportedClientSpec {
  std::string Kind;
};
// A client specification: an endpoint spec, or a kind the component refuses.
using ClientSpec = std::variant<dbs::EndpointSpec, UnsupportedClientSpec>;

// The handler of one push endpoint. Every member is safe to call from several threads at once.
class clientHandler {
 public:
  virtual ~clientHandler() = default;

  virtual ClientID getClientID() const = 0;
  // A deep copy of the handler's endpoint spec.
  virtual ClientSpec getClientSpec() const = 0;
  // The owner of the endpoint.
  virtual std::string getUsername() const = 0;
  // The handler pushes: its endpoint's status is "ENABLED".
  virtual bool isActive() const = 0;
  // Hands a batch over without waiting: true when it was queued (or is empty), false when the
  // handler's queue is full, closed or absent.
  virtual bool postData(const CommonDataBatch& batch) = 0;
  virtual void setClientID(ClientID id) = 0;
  // Stops the handler for good.
  virtual void shutdown() = 0;
  // Takes a changed spec whose uri, port, format and auth data are unchanged; a change of the
  // status starts or stops pushing.
  virtual void updateClientSpec(const ClientSpec& spec) = 0;
};

}  // namespace peldor::communicationmgr
