#pragma once

#include <openssl/types.h>

#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace vantik::http {

/// The TLS settings of a listener, following its certificate and key files. Thread-safe.
class CCertificateReloader {
public:
    /// Both files are PEM. Throws std::runtime_error when they do not make a pair.
    CCertificateReloader(const std::filesystem::path& certificate, const std::filesystem::path& key,
                         std::string logHeader);

    /// The settings for one handshake. While changed files do not make a pair, the last good one serves.
    std::shared_ptr<SSL_CTX> Current();

private:
    using FileVersion = std::pair<std::filesystem::file_time_type, uintmax_t>;

    std::array<FileVersion, 2> Versions() const;
    std::shared_ptr<SSL_CTX> Load() const;

    const std::filesystem::path certificate_;
    const std::filesystem::path key_;
    const std::string logHeader_;

    std::mutex mutex_;
    std::array<FileVersion, 2> tried_;
    std::shared_ptr<SSL_CTX> context_;
};

}  // namespace vantik::http
