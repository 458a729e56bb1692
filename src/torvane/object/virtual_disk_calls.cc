// The two methods of the virtual-disk manager that the generated stubs do not cover: their
// requests go in the namespace "urn:internaldal25", and the server may answer in that namespace
// or in "urn:dal25", so each has a body record of its own that reads both.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/reflect/type_of.h"
#include "torvane/dal25/methods/body.h"
#include "torvane/dal25/methods/plain.h"
#include "torvane/dal25/soap/envelope.h"
#include "torvane/dal25/types/held.h"
#include "torvane/object/datacenter.h"
#include "torvane/object/virtual_disk_manager.h"

namespace peldor::torvane::object {
namespace {

// StartDiskTask's callers fill this record by position, so the order of the fields is part of the
// code: a field added or moved here needs the same change in QueryVirtualDiskInfo's braces.
struct queryVirtualDiskInfoTaskRequest {
  types::ManagedObjectReference This;
  std::string Name;
  std::optional<types::ManagedObjectReference> Datacenter;
  // The tag has no omitempty, unlike that of Datacenter, so false goes out as an explicit value.
  bool IncludeParents = false;
};
PELDOR_RECORD(queryVirtualDiskInfoTaskRequest, "object", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"),
              PELDOR_FIELD(IncludeParents, R"(xml:"includeParents")"))

struct queryVirtualDiskInfoTaskResponse {
  // Reference of the started task, not the disk data; StartDiskTask makes the Task from it.
  types::ManagedObjectReference Returnval;
};
PELDOR_RECORD(queryVirtualDiskInfoTaskResponse, "object",
              PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct createChildDiskTaskRequest {
  // Child fields come before parent fields, the reverse of CreateChildDisk's parameters. Both
  // names are strings and both datacenters have one type, so a mix-up in the positional braces
  // would still compile.
  types::ManagedObjectReference This;
  std::string ChildName;
  std::optional<types::ManagedObjectReference> ChildDatacenter;
  std::string ParentName;
  std::optional<types::ManagedObjectReference> ParentDatacenter;
  bool IsLinkedClone = false;
};
PELDOR_RECORD(createChildDiskTaskRequest, "object", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(ChildName, R"(xml:"childName")"),
              PELDOR_FIELD(ChildDatacenter, R"(xml:"childDatacenter,omitempty")"),
              PELDOR_FIELD(ParentName, R"(xml:"parentName")"),
              PELDOR_FIELD(ParentDatacenter, R"(xml:"parentDatacenter,omitempty")"),
              PELDOR_FIELD(IsLinkedClone, R"(xml:"isLinkedClone")"))

struct createChildDiskTaskResponse {
  types::ManagedObjectReference Returnval;
};
PELDOR_RECORD(createChildDiskTaskResponse, "object", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

// The body record `name` of the method `element`: the request in "urn:internaldal25", the
// response in "urn:dal25" (Res) or in "urn:internaldal25" (InternalRes), and the SOAP fault.
#define PELDOR_DISK_BODY(name, element)                                                           \
  struct name##Body : dal25::soap::BodyRecord<name##Body> {                                       \
    static constexpr std::string_view kMethod = element;                                          \
    std::shared_ptr<name##Request> Req;                                                           \
    std::shared_ptr<name##Response> Res;                                                          \
    std::shared_ptr<name##Response> InternalRes;                                                  \
    std::shared_ptr<dal25::soap::Fault> Fault_;                                                   \
  };                                                                                              \
  PELDOR_RECORD(                                                                                  \
      name##Body, "object", PELDOR_FIELD(Req, "xml:\"urn:internaldal25 " element ",omitempty\""), \
      PELDOR_FIELD(Res, "xml:\"urn:dal25 " element "Response,omitempty\""),                       \
      PELDOR_FIELD(InternalRes, "xml:\"urn:internaldal25 " element "Response,omitempty\""),       \
      PELDOR_FIELD(Fault_, dal25::soap::kFaultTag))

PELDOR_DISK_BODY(queryVirtualDiskInfoTask, "QueryVirtualDiskInfo_Task")
PELDOR_DISK_BODY(createChildDiskTask, "CreateChildDisk_Task")
#undef PELDOR_DISK_BODY

std::optional<types::ManagedObjectReference> DatacenterReference(const Datacenter* dc) {
  // An empty optional together with the omitempty tag keeps the element out of the request; a
  // default-made reference would count as a value and be sent.
  if (dc == nullptr) return std::nullopt;
  return dc->Reference();
}

// Sends `req` in a body B through the manager's client and gives the task the server started.
// A reply in either namespace counts; one with neither response nor fault is an error.
template <class B, class Request>
base::Result<Task> StartDiskTask(const base::Context& ctx, const VirtualDiskManager& m,
                                 Request req) {
  // Request and reply are two objects of the same body type: only Req is set in the first, and the
  // reply starts with all its pointers null, so a response pointer that is set afterwards came
  // from the server.
  B request;
  request.Req = std::make_shared<Request>(std::move(req));
  B reply;
  if (base::Error err = dal25::methods::Exchange(ctx, *m.Client(), request, reply)) {
    return {{}, err};
  }
  // Both pointers have the same type, so this binds to the member of `reply` itself without a
  // copy. Res wins if both are set; if neither is, `res` is the null InternalRes and the next
  // check catches it.
  const auto& res = reply.Res ? reply.Res : reply.InternalRes;
  if (!res) return {{}, dal25::methods::NoResponseError(B::kMethod)};
  // The task gets the manager's client, so it can be waited on later; nothing waits here.
  return {NewTask(m.Client(), res->Returnval), {}};
}

}  // namespace

// Works in three steps: start the task, block until it has ended, then take the disk list out of
// its result. Each step returns its own error at once, so a later step can rely on the earlier
// ones.
base::Result<std::vector<VirtualDiskInfo>> VirtualDiskManager::QueryVirtualDiskInfo(
    const base::Context& ctx, const std::string& name, const Datacenter* dc,
    bool includeParents) const {
  auto [task, err] = StartDiskTask<queryVirtualDiskInfoTaskBody>(
      ctx, *this,
      queryVirtualDiskInfoTaskRequest{r, name, DatacenterReference(dc), includeParents});
  if (err) return {{}, err};
  auto [info, wait_err] = task.WaitForResult(ctx);
  if (wait_err) return {{}, wait_err};
  // `disks` points into the result held by `info`, so `info` must stay alive until the list is
  // copied in the last return. It is null both when there is no info and when the result is of
  // another kind.
  const arrayOfVirtualDiskInfo* disks =
      info ? types::PartOf<arrayOfVirtualDiskInfo>(info->Result) : nullptr;
  if (disks == nullptr) {
    // The test of `info` must come first, as the other operands dereference it, and the type name
    // is read only for a result that is not nil. For a nil result on "[ds1] a.qdsk" the message
    // reads "QueryVirtualDiskInfo_Task of [ds1] a.qdsk gave no result, not a list of disks
    // (ArrayOfVirtualDiskInfo)".
    const std::string kind =
        !info || info->Result.IsNil() ? std::string("no result") : "a " + info->Result.type()->name;
    return {{},
            base::Error::New(std::string(queryVirtualDiskInfoTaskBody::kMethod) + " of " + name +
                             " gave " + kind + ", not a list of disks (ArrayOfVirtualDiskInfo)")};
  }
  // Copies the vector out, since `info` ends with this call. A list with no disks is a success and
  // gives an empty vector.
  return {disks->VirtualDiskInfo, {}};
}

// Reorders its arguments for the request: parent "[ds1] base.qdsk" and name "[ds1] child.qdsk"
// become ParentName and ChildName, with `pdc` going to the parent and `dc` to the child. Returns
// once the task is started, so the child disk may not exist yet.
base::Result<Task> VirtualDiskManager::CreateChildDisk(const base::Context& ctx,
                                                       const std::string& parent,
                                                       const Datacenter* pdc,
                                                       const std::string& name,
                                                       const Datacenter* dc, bool linked) const {
  return StartDiskTask<createChildDiskTaskBody>(
      ctx, *this,
      createChildDiskTaskRequest{r, name, DatacenterReference(dc), parent, DatacenterReference(pdc),
                                 linked});
}

}  // namespace peldor::torvane::object
