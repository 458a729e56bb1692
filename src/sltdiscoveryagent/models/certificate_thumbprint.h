// The digest of a server certificate.
#pragma once

#include <string>

#include "base/reflect/type_of.h"
#include "sltdiscoveryagent/models/model.h"

namespace peldor::sltdiscoveryagent::models {

struct CertificateThumbprint {
  std::string DigestAlgorithm;
  std::string Thumbprint;

  friend bool operator==(const CertificateThumbprint&, const CertificateThumbprint&) = default;
};
PELDOR_RECORD(CertificateThumbprint, "models",
              PELDOR_FIELD(DigestAlgorithm, R"(json:"digestAlgorithm,omitempty")"),
              PELDOR_FIELD(Thumbprint, R"(json:"thumbprint,omitempty")"))

}  // namespace peldor::sltdiscoveryagent::models
