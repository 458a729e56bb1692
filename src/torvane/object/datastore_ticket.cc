// Where a datastore's file transfers go and with which ticket.
#include <boost/url/url_view.hpp>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/session.h"
#include "torvane/object/datastore.h"
#include "torvane/session/manager.h"
#include "util/process_random.h"

namespace peldor::torvane::object {
namespace {

// The host a transfer goes to, carried by the context of HostContext.
const base::ContextKey<HostSystem> datastoreServiceTicketHostKey{"datastore service ticket host"};

// The name a host without a configured name reports: it names no host, so it never replaces an
// address.
constexpr std::string_view kDefaultHostName = "localhost.localdomain";

// The first value of the client URL's query parameter `name`, else the environment variable.
std::string Switch(const dal25::Client& c, const char* name) {
  std::string value;
  if (c.SoapClient) {
    const boost::urls::url u = c.SoapClient->URL();
    for (auto param : boost::urls::url_view(u).params()) {
      if (param.key == name) {
        value = param.value;
        break;
      }
    }
  }
  if (value.empty()) {
    if (const char* env = std::getenv(name)) value = env;
  }
  return value;
}

bool On(const dal25::Client& c, const char* name) {
  if (!c.IsSLT()) return false;
  const std::string value = Switch(c, name);
  return value == "1" || value == "true";
}

bool UseServiceTicket(const dal25::Client& c) { return On(c, "TORVANE_USE_SERVICE_TICKET"); }

bool UseServiceTicketHostName(const dal25::Client& c, std::string_view name) {
  return !name.empty() && name != kDefaultHostName && On(c, "TORVANE_USE_SERVICE_TICKET_HOSTNAME");
}

// One of `hosts`, each with the same chance.
const HostSystem& PickOne(const std::vector<HostSystem>& hosts) {
  const auto n = static_cast<std::int64_t>(hosts.size());
  return hosts[static_cast<std::size_t>(util::ProcessRandom().Int63n(n))];
}

// The ticket's method for an HTTP method: "http", the first letter as it is, the rest in lower
// case ("GET" gives "httpGet").
std::string TicketMethod(std::string_view method) {
  std::string out = "http";
  out += method.front();
  for (char ch : method.substr(1)) {
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return out;
}

// `u` with the host `host` (an IPv6 address in brackets) and no port.
void SetHost(boost::urls::url& u, std::string_view host) {
  u.set_host_address(host);
  u.remove_port();
}

}  // namespace

base::Context Datastore::HostContext(const base::Context& ctx, const HostSystem& host) {
  return base::WithValue(ctx, datastoreServiceTicketHostKey, host);
}

base::Result<DatastoreTicket> Datastore::ServiceTicket(const base::Context& ctx,
                                                       std::string_view path,
                                                       std::string_view method) const {
  DatastoreTicket t{NewURL(path), std::nullopt};
  HostSystem host;
  if (const HostSystem* given = ctx.Value(datastoreServiceTicketHostKey)) {
    host = *given;
  } else {
    if (!UseServiceTicket(*c)) return {std::move(t), {}};
    auto [hosts, err] = AttachedHosts(ctx);
    if (err) return {{}, err};
    if (hosts.empty()) return {std::move(t), {}};
    host = PickOne(hosts);
  }

  auto [ips, ips_err] = host.ManagementIPs(ctx);
  if (ips_err) return {{}, ips_err};
  if (!ips.empty()) {
    SetHost(t.URL, ips.front());
  } else {
    auto [name, name_err] = host.ObjectName(ctx);
    if (name_err) return {{}, name_err};
    SetHost(t.URL, name);
  }
  // The host knows the datastore by name only.
  t.URL.params().erase("dcPath");

  if (method.empty()) {
    return {{},
            base::Error::New("cannot acquire a service ticket for " + std::string(t.URL.buffer()) +
                             " without an HTTP method")};
  }
  auto spec = std::make_shared<types::SessionManagerHttpServiceRequestSpec>();
  spec->Method = TicketMethod(method);
  spec->Url = std::string(t.URL.buffer());
  auto [ticket, ticket_err] = session::Manager(c).AcquireGenericServiceTicket(
      ctx, types::Held<types::BaseSessionManagerServiceRequestSpec>(std::move(spec)));
  if (ticket_err) return {{}, ticket_err};

  base::http::Cookie cookie;
  cookie.name = "tuvora_cgi_ticket";
  cookie.value = ticket.Id;
  t.Ticket = std::move(cookie);
  if (UseServiceTicketHostName(*c, ticket.HostName)) SetHost(t.URL, ticket.HostName);
  if (c->SoapClient) c->SoapClient->SetThumbprint(t.URL.encoded_host(), ticket.SslThumbprint);
  return {std::move(t), {}};
}

namespace {

// A transfer's address and a copy of `param` (of `defaults` when null) that carries the ticket
// for it, for a datastore whose client has a SOAP client.
template <class P>
struct Ticketed {
  boost::urls::url url;
  P param;
  base::Error err;
};

template <class P>
Ticketed<P> Ticket(const Datastore& ds, const base::Context& ctx, std::string_view path,
                   const P* param, const P& defaults) {
  if (!ds.Client()->SoapClient) {
    return {{}, {}, base::Error::New(ds.String() + ": the client has no SOAP client")};
  }
  Ticketed<P> out{{}, param != nullptr ? *param : defaults, {}};
  auto [t, err] = ds.ServiceTicket(ctx, path, out.param.Method);
  if (err) return {{}, {}, err};
  out.url = std::move(t.URL);
  out.param.Ticket = std::move(t.Ticket);
  return out;
}

}  // namespace

base::Error Datastore::Upload(const base::Context& ctx, base::io::Reader& f, std::string_view path,
                              const dal25::soap::Upload* param) const {
  auto t = Ticket(*this, ctx, path, param, dal25::soap::DefaultUpload);
  if (t.err) return t.err;
  return c->SoapClient->Upload(ctx, f, t.url, t.param);
}

base::Error Datastore::UploadFile(const base::Context& ctx, std::string_view file,
                                  std::string_view path, const dal25::soap::Upload* param) const {
  auto t = Ticket(*this, ctx, path, param, dal25::soap::DefaultUpload);
  if (t.err) return t.err;
  return c->SoapClient->UploadFile(ctx, file, t.url, &t.param);
}

base::Result<dal25::soap::DownloadBody> Datastore::Download(
    const base::Context& ctx, std::string_view path, const dal25::soap::Download* param) const {
  auto t = Ticket(*this, ctx, path, param, dal25::soap::DefaultDownload);
  if (t.err) return {{}, t.err};
  return c->SoapClient->Download(ctx, t.url, t.param);
}

base::Error Datastore::DownloadFile(const base::Context& ctx, std::string_view path,
                                    std::string_view file,
                                    const dal25::soap::Download* param) const {
  auto t = Ticket(*this, ctx, path, param, dal25::soap::DefaultDownload);
  if (t.err) return t.err;
  return c->SoapClient->DownloadFile(ctx, file, t.url, &t.param);
}

}  // namespace peldor::torvane::object
