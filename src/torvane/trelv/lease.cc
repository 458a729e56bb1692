/*
 * Puts the owner's calls of a lease to the server and moves its files through the client's SOAP
 * client. Wait gathers property changes until the lease has an outcome, then newLeaseInfo resolves
 * the device addresses into items and enters their thumbprints in the SOAP client. Upload and
 * DownloadFile use those addresses on that same client, so Wait comes before them. An item's
 * report queue, shared by its copies, links each transfer to the updater.
 */
#include "torvane/trelv/lease.h"

#include "base/gofmt/path.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/methods/plain.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/property_collector.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/property/collector.h"
#include "torvane/property/wait.h"
#include "torvane/trelv/lease_updater.h"

namespace peldor::torvane::trelv {
namespace {

namespace methods = dal25::methods;

// Upload sets this content type over the caller's for an item that is not to be created.
constexpr std::string_view kStreamedDisk = "application/x-vnd.tuvora-streamQdsk";

}  // namespace

base::Error Lease::Abort(const base::Context& ctx,
                         std::optional<types::LocalizedMethodFault> fault) const {
  // Without a fault the request carries no fault element at all.
  return methods::CallNone<methods::HttpTrelvLeaseAbort>(ctx, *c_, {Reference(), std::move(fault)});
}

base::Error Lease::Complete(const base::Context& ctx) const {
  return methods::CallNone<methods::HttpTrelvLeaseComplete>(ctx, *c_, {Reference()});
}

base::Error Lease::GetManifest(const base::Context& ctx) const {
  return methods::CallNone<methods::HttpTrelvLeaseGetManifest>(ctx, *c_, {Reference()});
}

base::Error Lease::Progress(const base::Context& ctx, std::int32_t percent) const {
  return methods::CallNone<methods::HttpTrelvLeaseProgress>(ctx, *c_, {Reference(), percent});
}

base::Result<LeaseInfo> Lease::Wait(const base::Context& ctx,
                                    const std::vector<types::OvfFileItem>& items) const {
  std::optional<types::HttpTrelvLeaseInfo> info;
  std::optional<types::LocalizedMethodFault> fault;
  std::string state;
  // These locals outlive a single round of changes, since "info" may arrive in an earlier update
  // than the "state" that ends the wait.
  bool done = false;
  base::Error err = property::Wait(
      ctx, property::DefaultCollector(c_), Reference(), {"state", "info", "error"},
      [&](const std::vector<types::PropertyChange>& changes) {
        for (const types::PropertyChange& change : changes) {
          // An unset property says nothing yet; what an earlier change brought is kept.
          if (change.Val.IsNil()) continue;
          if (change.Name == "error") {
            if (const auto* f = types::PartOf<types::LocalizedMethodFault>(change.Val)) {
              fault = *f;
              done = true;
            }
          } else if (change.Name == "info") {
            if (const auto* i = types::PartOf<types::HttpTrelvLeaseInfo>(change.Val)) info = *i;
          } else if (change.Name == "state") {
            if (const auto* s = types::PartOf<types::HttpTrelvLeaseState>(change.Val)) {
              state = s->value;
              done = state != "initializing";
            }
          }
        }
        // Asked only after the whole batch is read, so an "info" or "error" listed after the final
        // "state" is still taken.
        return done;
      });
  if (err) return {{}, err};
  if (state == "ready") {
    if (!info) return {{}, base::Error::New("trelv lease is ready but reports no information")};
    return newLeaseInfo(*info, items);
  }
  if (fault) {
    // The text is copied out first because the fault itself is moved into the payload.
    std::string text = fault->LocalizedMessage;
    return {{}, base::Error::WithPayload(std::move(text), std::move(*fault))};
  }
  return {{}, base::Error::New("unexpected trelv lease state: " + state)};
}

base::Result<dal25::soap::Client*> Lease::soapClient() const {
  // A default-made Lease has no client and gets an error here instead of a null dereference. The
  // pointer handed out is borrowed and lives only as long as the client.
  if (c_ == nullptr || c_->SoapClient == nullptr) {
    return {nullptr, base::Error::New("trelv lease: the client has no SOAP client")};
  }
  return {c_->SoapClient.get(), {}};
}

base::Result<LeaseInfo> Lease::newLeaseInfo(const types::HttpTrelvLeaseInfo& li,
                                            const std::vector<types::OvfFileItem>& items) const {
  auto [soap, err] = soapClient();
  if (err) return {{}, err};
  LeaseInfo out;
  // Assigns the server's part only; Items stays empty for the loop to fill.
  static_cast<types::HttpTrelvLeaseInfo&>(out) = li;
  for (const types::HttpTrelvLeaseDeviceUrl& device : li.DeviceUrl) {
    // The server may write "*" for its own host; parsing puts the real host and port there. One
    // bad address fails the whole call.
    auto [u, parse_err] = soap->ParseURL(device.Url);
    if (parse_err) return {{}, parse_err};
    if (!device.SslThumbprint.empty()) {
      soap->SetThumbprint(u.encoded_host_and_port(), device.SslThumbprint);
    }
    if (!items.empty()) {
      for (const types::OvfFileItem& item : items) {
        // An import item belongs to the device whose ImportKey is its DeviceId. The first match
        // wins; devices and items without a partner are left out.
        if (item.DeviceId == device.ImportKey) {
          out.Items.push_back(NewFileItem(item, u));
          break;
        }
      }
      continue;
    }
    types::OvfFileItem item;
    item.DeviceId = device.Key;
    item.Path = device.TargetId.empty() ? base::gofmt::path::Base(device.Url) : device.TargetId;
    // A device without a size counts as the whole lease's capacity: 2048 KB gives 2097152 bytes.
    item.Size = device.FileSize != 0 ? device.FileSize : li.TotalDiskCapacityInKB * 1024;
    out.Items.push_back(NewFileItem(std::move(item), std::move(u)));
  }
  return {std::move(out), {}};
}

std::unique_ptr<LeaseUpdater> Lease::StartUpdater(const base::Context&, const LeaseInfo& info,
                                                  base::Clock& clock) const {
  // The updater keeps a reference to the clock, so the clock must outlive it.
  return std::make_unique<LeaseUpdater>(*this, info.Items, clock);
}

base::Error Lease::Upload(const base::Context& ctx, const FileItem& item, base::io::Reader& f,
                          dal25::soap::Upload opts) const {
  auto [soap, err] = soapClient();
  if (err) return err;
  // The copy shares the item's report queue, so an updater started with that item receives the
  // reports.
  if (opts.Progress == nullptr) opts.Progress = std::make_shared<FileItem>(item);
  if (item.Create) {
    opts.Method = "PUT";
    opts.Headers = {{"Overwrite", "t"}};
  } else {
    opts.Method = "POST";
    opts.Type = kStreamedDisk;
  }
  return soap->Upload(ctx, f, item.URL, opts);
}

base::Error Lease::DownloadFile(const base::Context& ctx, std::string_view file,
                                const FileItem& item, dal25::soap::Download opts) const {
  auto [soap, err] = soapClient();
  if (err) return err;
  if (opts.Progress == nullptr) opts.Progress = std::make_shared<FileItem>(item);
  return soap->DownloadFile(ctx, file, item.URL, &opts);
}

}  // namespace peldor::torvane::trelv
