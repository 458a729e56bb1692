/*
 * Changes and reads a client's TLS trust. Roots and the client certificate live in the trust
 * object shared with derived clients, so an update through one client applies to all of them;
 * thumbprints go to this client's own table.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/http/client/client_tls.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/soap/errors.h"

namespace peldor::torvane::dal25::soap {

namespace http = base::http;

base::Error Client::SetRootCAs(std::string_view files) {
  std::string roots;
  // "a.pem:" reads one file, as nothing is left after the separator, while "a.pem::b.pem" tries to
  // open an empty name in between.
  while (!files.empty()) {
    auto sep = files.find(':');
    std::string name(files.substr(0, sep));
    std::FILE* file = std::fopen(name.c_str(), "r");
    if (file == nullptr) return base::Error::New("open " + name + ": " + std::strerror(errno));
    std::string pem;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, file)) pem.append(buf, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart.
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return base::Error::New("read " + name + ": " + std::strerror(errno));
    if (!http::HasPemCertificate(pem)) {
      errInvalidCACertificate invalid{name};
      // The text is taken before `invalid` is moved into the payload.
      std::string text = invalid.Error();
      return base::Error::WithPayload(std::move(text), std::move(invalid));
    }
    roots += pem;
    // Keeps one file's last line apart from the next file's first when the file has no final
    // newline.
    roots += '\n';
    if (sep == std::string_view::npos) break;
    files.remove_prefix(sep + 1);
  }
  // Reached only when every file was read and accepted, so a failure above changes nothing.
  tls_->Update([&](http::ClientTlsConfig& tls) {
    tls.roots = roots.empty() ? http::RootsMode::kNone : http::RootsMode::kPem;
    tls.roots_pem = std::move(roots);
  });
  return {};
}

void Client::SetThumbprint(std::string_view host, std::string_view thumbprint) {
  hosts_->Set(host, thumbprint);
}

std::string Client::Thumbprint(std::string_view host) const { return hosts_->Get(host); }

base::Error Client::LoadThumbprints(std::string_view files) { return hosts_->Load(files); }

std::optional<http::ClientCertificate> Client::Certificate() const {
  return tls_->Get()->certificate;
}

void Client::SetCertificate(http::ClientCertificate certificate) {
  tls_->Update([&](http::ClientTlsConfig& tls) { tls.certificate = std::move(certificate); });
}

}  // namespace peldor::torvane::dal25::soap
