#include "services/auth_state.h"

#include <openssl/evp.h>

#include <boost/algorithm/hex.hpp>
#include <stdexcept>

#include "base/text.h"

namespace vantik {

std::string PasswordCode(std::string_view user, std::string_view realm, std::string_view password) {
    const std::string text = Concat(user, ":", realm, ":", password);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr)) {
        throw std::runtime_error("MD5 is not available");
    }
    return boost::algorithm::hex_lower(std::string(digest, digest + length));
}

std::string LoggableMessage(JsonResult failure) {
    const size_t quotedValue = failure.message.find(" (");
    if (quotedValue != std::string::npos && failure.FormatMessage().find("secret") != std::string::npos) {
        failure.message.erase(quotedValue);
    }
    return failure.FormatMessage();
}

}  // namespace vantik
