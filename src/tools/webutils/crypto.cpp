/*
 * Makes random bytes, converts bytes to and from text, and signs and encrypts with the one key
 * that a CKey holds. Require turns a failed OpenSSL call into an exception, while FromBase64
 * answers bad text with nothing. Encrypt and Decrypt share ApplyKeyStream, because in counter mode
 * the same step works both ways.
 */
#include "tools/webutils/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <boost/algorithm/hex.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <memory>
#include <stdexcept>

namespace vantik::webutils {
namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kCounterBytes = 16;

const unsigned char* In(std::string_view bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}
unsigned char* Out(std::string& bytes) {
    return reinterpret_cast<unsigned char*>(bytes.data());
}
// OpenSSL takes these lengths as int, so a byte string passed here has to be shorter than 2 GiB.
int Size(std::string_view bytes) {
    return static_cast<int>(bytes.size());
}

void Require(bool succeeded) {
    if (!succeeded) throw std::runtime_error("OpenSSL failed");
}

std::string Sha256(std::string_view bytes) {
    std::string digest(SHA256_DIGEST_LENGTH, '\0');
    Require(SHA256(In(bytes), bytes.size(), Out(digest)));
    return digest;
}

}  // namespace

std::string RandomBytes(size_t count) {
    std::string bytes(count, '\0');
    Require(RAND_bytes(Out(bytes), Size(bytes)) == 1);
    return bytes;
}

std::string RandomUuid() {
    return to_string(boost::uuids::random_generator()());
}

bool SecretsEqual(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must match before
    // it runs.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string ToHex(std::string_view bytes) {
    return boost::algorithm::hex_lower(std::string(bytes));
}

std::optional<std::string> FromBase64(std::string_view text) {
    std::string bytes(text.size() / 4 * 3, '\0');
    // OpenSSL counts padding as output, so a good text fills the buffer exactly. Blanks that it
    // trims at the ends lower the count, and the text is refused.
    if (text.size() % 4 != 0 || EVP_DecodeBlock(Out(bytes), In(text), Size(text)) != Size(bytes)) return std::nullopt;
    // "QUI=" fills 3 bytes, and its one padding sign cuts them to the 2 bytes of "AB".
    const size_t padding = text.ends_with("==") ? 2 : text.ends_with('=');  // which OpenSSL decodes to zeros
    bytes.resize(bytes.size() - padding);
    return bytes;
}

// Both branches give the 32 bytes that AES-256 reads. A key drawn at random is kept nowhere else,
// so a CKey built later cannot check or read what this one made.
CKey::CKey(std::string_view setting) : key_(setting.empty() ? RandomBytes(kKeyBytes) : Sha256(setting)) {}

std::string CKey::Sign(std::string_view message) const {
    std::string signature(SHA256_DIGEST_LENGTH, '\0');
    Require(HMAC(EVP_sha256(), key_.data(), Size(key_), In(message), message.size(), Out(signature), nullptr));
    return ToHex(signature);
}

std::string CKey::Encrypt(std::string_view text) const {
    // Each text needs a fresh counter: two texts under the same key stream would reveal their XOR.
    // A text of 5 bytes becomes 16 + 5 = 21 bytes, or 42 digits.
    const std::string counter = RandomBytes(kCounterBytes);
    return ToHex(counter + ApplyKeyStream(counter, text));
}

std::string CKey::Decrypt(std::string_view encrypted) const {
    const std::string bytes = boost::algorithm::unhex(std::string(encrypted));
    return ApplyKeyStream(bytes.substr(0, kCounterBytes), bytes.substr(kCounterBytes));
}

std::string CKey::ApplyKeyStream(std::string_view counter, std::string_view bytes) const {
    const std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> cipher(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string result(bytes.size(), '\0');
    int written = 0;
    // Counter mode XORs a key stream onto the bytes, so the result is as long as the input and no
    // final call for padding is needed.
    Require(cipher && EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_ctr(), nullptr, In(key_), In(counter)) == 1 &&
            EVP_EncryptUpdate(cipher.get(), Out(result), &written, In(bytes), Size(bytes)) == 1);
    return result;
}

}  // namespace vantik::webutils
