#include "services/auth_state.h"

#include <openssl/evp.h>

#include <boost/algorithm/hex.hpp>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "base/text.h"

namespace vantik {

namespace {

template <Record R>
JsonResult CheckWhole(const Json& json);

template <class Value>
JsonResult CheckWholeValue(const Json& json) {
    if constexpr (std::is_same_v<Value, Json>) {
        return {};  // free data: any value
    } else if (json.IsNull()) {
        return JsonResult::Failure("member is null");
    } else if constexpr (Record<Value>) {
        return CheckWhole<Value>(json);
    } else if constexpr (std::is_same_v<Value, std::vector<AuthUser>>) {
        if (!json.IsArray()) return {};  // the reader names the wrong type
        for (std::size_t index = 0; index < json.Size(); ++index) {
            if (JsonResult result = CheckWhole<AuthUser>(json[index]); !result) return result.PushIndex(index);
        }
        return {};
    } else {
        return {};
    }
}

template <Record R>
JsonResult CheckWhole(const Json& json) {
    if (!json.IsObject()) return JsonResult::Failure(Concat(" JSON is not an object but ", JsonTypeText(json)));
    JsonResult result;
    AllFields<R>([&](const auto& field) {
        using Value = std::remove_cvref_t<decltype(std::declval<R>().*field.member)>;
        const Json* member = FindMember(json, field.key);
        result = member ? CheckWholeValue<Value>(*member) : JsonResult::Failure("member is missing");
        if (!result) result.PushPath(field.key);
        return static_cast<bool>(result);
    });
    return result;
}

}  // namespace

JsonResult CheckWholeAccounts(const Json& json) {
    return CheckWhole<AuthState>(json);
}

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
