#include "base/http/client/chain_check.h"

#include <algorithm>

namespace peldor::base::http {
namespace {

bool IsUntrustedAuthority(int code) {
  switch (code) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return true;
    default:
      return false;
  }
}

bool IsNameMismatch(int code) {
  return code == X509_V_ERR_HOSTNAME_MISMATCH || code == X509_V_ERR_IP_ADDRESS_MISMATCH;
}

}  // namespace

int ChainCheck::OnVerify(int preverify_ok, X509_STORE_CTX* store) {
  if (!preverify_ok) {
    failures_.push_back(X509_STORE_CTX_get_error(store));
    return 1;
  }
  // OpenSSL checks the chain from its top down to the leaf and signals each certificate that
  // passed; the leaf's signal is its last call.
  if (X509_STORE_CTX_get_error_depth(store) != 0 || failures_.empty()) return 1;
  X509_STORE_CTX_set_error(store, Reported());
  return 0;
}

ChainCheck::Verdict ChainCheck::Result() const {
  if (failures_.empty()) return Verdict::kVerified;
  bool misnamed = false;
  for (int code : failures_) {
    if (IsNameMismatch(code)) {
      misnamed = true;
    } else if (!IsUntrustedAuthority(code)) {
      return Verdict::kRefused;
    }
  }
  return misnamed ? Verdict::kMisnamed : Verdict::kUntrusted;
}

int ChainCheck::Reported() const {
  if (failures_.empty()) return X509_V_OK;
  auto refused = std::find_if(failures_.begin(), failures_.end(),
                              [](int c) { return !IsUntrustedAuthority(c) && !IsNameMismatch(c); });
  if (refused != failures_.end()) return *refused;
  auto misnamed = std::find_if(failures_.begin(), failures_.end(), IsNameMismatch);
  return misnamed != failures_.end() ? *misnamed : failures_.front();
}

}  // namespace peldor::base::http
