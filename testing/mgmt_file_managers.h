// The file manager ("FileManager") and the virtual-disk manager ("VirtualDiskManager") of the
// stand-in management server (mgmt_server.h), over the test directory of ServeDatastores, which
// holds one folder per datastore ("[ds1] a/b.txt" is "<root>/ds1/a/b.txt"). A disk is its
// descriptor file alone: lines of text such as createType="thin" and
// parentFileNameHint="[ds1] base.qdsk".
//
// Each "_Task" method acts on the directory when the request comes and starts a task that
// follows the default script (mgmt_tasks.h) or, when the action failed, ends in "error" with the
// fault FileNotFound (a missing source) or FileAlreadyExists (a destination there already, without
// force). MakeDirectory answers those faults itself. QueryVirtualDiskInfo_Task succeeds with an
// ArrayOfVirtualDiskInfo of the disk and, when asked, of its parents; CreateChildDisk_Task writes
// a child descriptor naming its parent; CreateVirtualDisk_Task a descriptor of the spec's disk
// type. QueryVirtualDiskUuid and SetVirtualDiskUuid keep identifiers in memory (none at first:
// the answer then holds no value).
//
// A method with a script of its own (MgmtServer::ScriptTasks), and every "_Task" method while no
// directory is served, starts a scripted task instead. The answers of QueryVirtualDiskInfo_Task
// and CreateChildDisk_Task are written in the namespace the test chooses.
//
// Safe to use from any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "testing/mgmt_tasks.h"
#include "testing/soap_endpoint.h"

namespace peldor::testing {

class MgmtFileManagers {
 public:
  explicit MgmtFileManagers(MgmtTasks& tasks) : tasks_(tasks) {}

  // The namespace of the answers of the two methods sent in "urn:internaldal25" ("urn:dal25" at
  // first).
  void AnswerInternalIn(std::string ns);
  // The answer to a method of either manager over `root` (none served when empty); none for
  // another method.
  std::optional<SoapReply> Serve(const SoapRequest& req, const std::string& root);

 private:
  SoapReply Uuid(const SoapRequest& req);
  // The answer of a request sent in "urn:internaldal25", in the namespace chosen.
  SoapReply Internal(SoapReply reply);

  MgmtTasks& tasks_;
  std::mutex mu_;
  std::string internal_ns_ = "urn:dal25";
  std::map<std::string, std::string, std::less<>> uuids_;
};

}  // namespace peldor::testing
