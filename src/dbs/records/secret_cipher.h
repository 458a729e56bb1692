// The cipher of the secrets the core database stores (the push endpoints' passwords and access
// tokens): AES-256-SIV under a 64-byte key that the service reads from the file named by the
// option "coredb-secret-key-file".
//
// SIV is deterministic and authenticated: the same clear text under the same key and context
// always gives the same sealed text, so stored rows that must meet on a unique key still do,
// and a sealed text that was altered, or sealed under another key or context, is refused. A
// sealed text is kSealedPrefix followed by the standard base64 of the 16-byte tag and the cipher
// text; a stored value without the prefix is clear text (rows written before encryption).
//
// Neither the key nor a clear value ever appears in an error text. A SecretCipher is immutable
// and safe to share between threads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/errors/error.h"

namespace peldor::dbs {

// The option naming the key file; errors about a missing or bad key name it.
inline constexpr std::string_view kSecretKeyFileOption = "coredb-secret-key-file";
// Marks a sealed value.
inline constexpr std::string_view kSealedPrefix = "peldor-siv1:";
inline constexpr size_t kSecretKeySize = 64;

class SecretCipher {
 public:
  // The key must be kSecretKeySize bytes.
  static base::Result<std::shared_ptr<const SecretCipher>> New(std::span<const uint8_t> key);
  ~SecretCipher();
  SecretCipher(const SecretCipher&) = delete;
  SecretCipher& operator=(const SecretCipher&) = delete;

  // The sealed form of `clear`, bound to `context` (a label of what the value is, so a sealed
  // password cannot pass for a token).
  base::Result<std::string> Seal(std::string_view clear, std::string_view context) const;
  // The clear value of a sealed text sealed with the same key and context; an error when it is
  // not one.
  base::Result<std::string> Open(std::string_view sealed, std::string_view context) const;

 private:
  SecretCipher() = default;
  std::array<uint8_t, kSecretKeySize> key_{};
};

// Whether `stored` is in the sealed form.
bool IsSealed(std::string_view stored);

// Reads a key file: 128 hexadecimal characters (either case), optionally followed by white
// space. Errors name the option and the file, never the content.
base::Result<std::shared_ptr<const SecretCipher>> ReadSecretKeyFile(const std::string& path);

// What start-up hands to OpenCoreDb for the option's value: no cipher (and no error) when the
// option is empty, else ReadSecretKeyFile(path), whose error should stop start-up rather than
// run with the secrets unreadable.
base::Result<std::shared_ptr<const SecretCipher>> SecretCipherOfKeyFileOption(
    const std::string& path);

}  // namespace peldor::dbs
