#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Thin wrappers of OpenSSL. Byte strings are held in std::string; a failure of OpenSSL throws std::runtime_error.
namespace vantik::webutils {

std::string RandomBytes(size_t count);
/// A version 4 UUID in lower case.
std::string RandomUuid();

/// The time it takes does not tell where two texts of equal length differ.
bool SecretsEqual(std::string_view a, std::string_view b);

std::string ToHex(std::string_view bytes);
/// Standard alphabet, padded. Nothing for any other text.
std::optional<std::string> FromBase64(std::string_view text);

/// A 256-bit key.
class CKey {
public:
    /// Derived from the setting, or drawn at random when that is empty.
    explicit CKey(std::string_view setting);

    /// HMAC-SHA-256, in hexadecimal.
    std::string Sign(std::string_view message) const;
    /// AES-256-CTR behind a random initial counter, in hexadecimal. It hides the text; only a signature protects it.
    std::string Encrypt(std::string_view text) const;
    /// Takes only what Encrypt made: check the signature first.
    std::string Decrypt(std::string_view encrypted) const;

private:
    std::string ApplyKeyStream(std::string_view counter, std::string_view bytes) const;

    std::string key_;
};

}  // namespace vantik::webutils
