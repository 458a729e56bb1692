// The steps of ssolib's operations, apart for their tests. Each reads what Init stored.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/crypto/x509.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "ssolib/ssolib.h"
#include "torvane/dal25/client.h"
#include "torvane/sts/client.h"

namespace peldor::ssolib {

// The store and alias of the solution user's certificate and key.
inline constexpr std::string_view kStore = "harnel-extension";
inline constexpr std::string_view kAlias = "harnel-extension";

// Init's record of the address and the settings; the address is empty before Init.
void storeState(std::string url, Settings s);
std::string sltHostURL();
Settings settings();

// A fresh management API client for the stored address, which verifies the server's
// certificate unless the host is a localhost name or address.
base::Result<std::shared_ptr<torvane::dal25::Client>> getDalClient(const base::Context& ctx);

// A token service client over a fresh management API client.
base::Result<std::shared_ptr<torvane::sts::Client>> getSTSClient(const base::Context& ctx);

// The store tool's certificate chain and key for `alias` in `store`, paired (the first
// certificate must match the key).
base::Result<std::shared_ptr<base::crypto::KeyPair>> getX509KeyPair(const base::Context& ctx,
                                                                    std::string_view store,
                                                                    std::string_view alias);

// The program's standard output; its standard error goes into the log of a failure, its
// standard output never.
base::Result<std::string> runCommand(const base::Context& ctx, const std::string& path,
                                     const std::vector<std::string>& args);

}  // namespace peldor::ssolib
