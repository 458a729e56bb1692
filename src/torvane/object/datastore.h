// The wrappers of a datastore and of a datastore's browser.
//
// A datastore's name is the Name of its inventory path, so a datastore that is to build paths
// or file addresses needs its inventory path set; DatacenterPath, the inventory path of the
// datacenter holding it, goes with every file address and may be empty.
//
// File transfers go to "<scheme>://<host>/folder/<path>?dcPath=<datacenter>&dsName=<name>" on
// the client's server, or, with a generic service ticket, straight to a host that has the
// datastore mounted (ServiceTicket). A ticket is used when the context carries a host
// (HostContext), or when the server is a management server and the switch
// TORVANE_USE_SERVICE_TICKET (a query parameter of the client's URL, else the environment
// variable of that name) is "1" or "true"; the switch TORVANE_USE_SERVICE_TICKET_HOSTNAME then
// lets the host name the ticket gives replace the host's address. Both are read at each call.
// The ticket's thumbprint is stored in the SOAP client for the host, so the connection is
// accepted by that thumbprint.
//
// Failures of the server, the SOAP layer and the transfers are returned unchanged; nothing is
// retried or logged.
#pragma once

#include <boost/url/url.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http/client/cookie_jar.h"
#include "base/io/io.h"
#include "torvane/dal25/soap/transfer.h"
#include "torvane/dal25/types/datastore_browser.h"
#include "torvane/object/common.h"
#include "torvane/object/datastore_path.h"
#include "torvane/object/host_system.h"

namespace peldor::torvane::object {

struct ComputeResource;
class DatastoreFile;
class DatastoreFileManager;
struct Datacenter;

struct HostDatastoreBrowser : Common {
  using Common::Common;

  // SearchDatastore_Task on the folder `datastorePath` ("[ds1] a") with `searchSpec` (not sent
  // when absent); the task's result is one HostDatastoreBrowserSearchResults.
  base::Result<Task> SearchDatastore(
      const base::Context& ctx, const std::string& datastorePath,
      std::optional<types::HostDatastoreBrowserSearchSpec> searchSpec) const;
  // SearchDatastoreSubFolders_Task, the same below the folder: one result per folder searched.
  base::Result<Task> SearchDatastoreSubFolders(
      const base::Context& ctx, const std::string& datastorePath,
      std::optional<types::HostDatastoreBrowserSearchSpec> searchSpec) const;
};

// A file address and the ticket cookie to send with it, if any.
struct DatastoreTicket {
  boost::urls::url URL;
  std::optional<base::http::Cookie> Ticket;
};

struct Datastore : Common {
  using Common::Common;

  std::string DatacenterPath;

  // `path` as a datastore path: itself when it parses as one ("[ds1]  a" gives "[ds1] a"),
  // else on this datastore ("a" gives "[<name>] a", "" gives "[<name>]").
  std::string Path(std::string_view path) const;
  // The file address of `path` on the client's server: its scheme and host with port, the path
  // "/folder/<path>" and the query "dcPath=<DatacenterPath>&dsName=<name>", both always sent.
  boost::urls::url NewURL(std::string_view path) const;
  // NewURL; the datacenter is not used. Never fails.
  base::Result<boost::urls::url> URL(const base::Context& ctx, const Datacenter* datacenter,
                                     std::string_view path) const;
  // The file `name` as a seekable stream; no request is made until it is used.
  std::unique_ptr<DatastoreFile> Open(const base::Context& ctx, std::string_view name) const;
  // The datastore's browser.
  base::Result<HostDatastoreBrowser> Browser(const base::Context& ctx) const;
  // A manager of this datastore's files (datastore_file_manager.h) with `datacenter` (none when
  // null) on both sides and `force`, using the client's file and virtual-disk managers.
  DatastoreFileManager NewFileManager(const Datacenter* datacenter, bool force) const;

  // A context under `ctx` that makes the transfers of this kind go to `host` with a ticket.
  static base::Context HostContext(const base::Context& ctx, const HostSystem& host);
  // The address to send a `method` ("GET", "PUT", ...) request for `path` to, and the ticket
  // cookie to send with it (none when no ticket is used). With a ticket, the address's host is
  // the chosen host's first management address (its name when it has none) without a port, and
  // only "dsName" stays in the query. A ticket for an empty method fails.
  base::Result<DatastoreTicket> ServiceTicket(const base::Context& ctx, std::string_view path,
                                              std::string_view method) const;

  // The transfers of the SOAP client (soap/client.h) to the address ServiceTicket gives, with a
  // copy of `param` (the defaults when null) whose Ticket is the one ServiceTicket gave: the
  // caller's options are never changed.
  base::Error Upload(const base::Context& ctx, base::io::Reader& f, std::string_view path,
                     const dal25::soap::Upload* param) const;
  base::Error UploadFile(const base::Context& ctx, std::string_view file, std::string_view path,
                         const dal25::soap::Upload* param) const;
  // The body (which the caller drops when done) and its length.
  base::Result<dal25::soap::DownloadBody> Download(const base::Context& ctx, std::string_view path,
                                                   const dal25::soap::Download* param) const;
  base::Error DownloadFile(const base::Context& ctx, std::string_view path, std::string_view file,
                           const dal25::soap::Download* param) const;

  // The hosts that can use the datastore now: connected, powered on, and with the datastore
  // mounted, accessible (an absent flag counts as not) and "readWrite"; in the order the server
  // reports them, without inventory paths. A datastore without mounts fails with "object
  // references is empty".
  base::Result<std::vector<HostSystem>> AttachedHosts(const base::Context& ctx) const;
  // The hosts of `cluster`, in its order, that are among AttachedHosts.
  base::Result<std::vector<HostSystem>> AttachedClusterHosts(const base::Context& ctx,
                                                             const ComputeResource& cluster) const;
  // The information of the file `file` (of its concrete kind), found by a search of its folder
  // with every detail. A missing folder fails with DatastoreNoSuchDirectoryError, a folder
  // without the file with DatastoreNoSuchFileError, both with the verb "stat".
  base::Result<types::BaseFileInfo> Stat(const base::Context& ctx, std::string_view file) const;
  // The file-system type as the server names it ("summary.type").
  base::Result<std::string> Type(const base::Context& ctx) const;
};

// With an empty inventory path and datacenter path.
inline constexpr auto NewDatastore = &New<Datastore>;
inline constexpr auto NewHostDatastoreBrowser = &New<HostDatastoreBrowser>;

}  // namespace peldor::torvane::object
