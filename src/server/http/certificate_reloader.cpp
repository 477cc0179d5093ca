/*
 * Keeps one TLS server context and builds it anew when the time or size of the certificate or key
 * file changes. Each call for the current context compares the files first, under the mutex.
 * Callers share ownership, so a connection can go on with the context it got after a newer one has
 * replaced it.
 */
#include "server/http/certificate_reloader.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "tools/tlog/tlog.h"

namespace vantik::http {
namespace {

/// In order of preference, each name behind its length.
constexpr unsigned char kProtocols[] = "\x02h2\x08http/1.1";

// The order of kProtocols decides, not the client's. Its size is taken less one, without the
// literal's closing zero. With no protocol in common the handshake goes on without one.
int SelectProtocol(SSL*, const unsigned char** chosen, unsigned char* chosenSize, const unsigned char* offered,
                   unsigned offeredSize, void*) {
    const int result = SSL_select_next_proto(const_cast<unsigned char**>(chosen), chosenSize, kProtocols,
                                             sizeof kProtocols - 1, offered, offeredSize);
    return result == OPENSSL_NPN_NEGOTIATED ? SSL_TLSEXT_ERR_OK : SSL_TLSEXT_ERR_NOACK;
}

/// Without this, an encrypted key would make OpenSSL ask for its password on the host's terminal.
int NoPassword(char*, int, int, void*) {
    return -1;
}

// Takes the earliest error of this thread's queue, then empties the queue so that nothing stays
// for a later call.
std::string TakeError() {
    char text[256];
    ERR_error_string_n(ERR_peek_error(), text, sizeof text);
    ERR_clear_error();
    return text;
}

}  // namespace

// The paths come first because Versions and Load read them; made absolute, they survive a change
// of working directory. Versions are noted before loading, so a file replaced meanwhile is noticed
// by the next Current.
CCertificateReloader::CCertificateReloader(const std::filesystem::path& certificate, const std::filesystem::path& key,
                                           std::string logHeader)
    : certificate_(absolute(certificate)),
      key_(absolute(key)),
      logHeader_(std::move(logHeader)),
      tried_(Versions()),
      context_(Load()) {}

std::shared_ptr<SSL_CTX> CCertificateReloader::Current() {
    const std::lock_guard lock(mutex_);
    if (const auto versions = Versions(); versions != tried_) {
        // Noted even if loading fails, so a broken pair is tried and logged once, not at every
        // handshake.
        tried_ = versions;
        try {
            context_ = Load();
        } catch (const std::runtime_error& error) {
            tlog::Level(Severity::Warn, logHeader_, error.what());
        }
    }
    return context_;
}

// A file that cannot be examined yields fixed error values instead of throwing, so its
// disappearance and its return both count as changes.
std::array<CCertificateReloader::FileVersion, 2> CCertificateReloader::Versions() const {
    const auto versionOf = [](const std::filesystem::path& file) {
        std::error_code ignored;
        return FileVersion(last_write_time(file, ignored), file_size(file, ignored));
    };
    return {versionOf(certificate_), versionOf(key_)};
}

std::shared_ptr<SSL_CTX> CCertificateReloader::Load() const {
    // Leftovers of earlier calls would otherwise be reported as the cause.
    ERR_clear_error();
    std::shared_ptr<SSL_CTX> owner(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    SSL_CTX* context = owner.get();
    if (!context) throw std::runtime_error(TakeError());
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF);
    // A write may then return after only part of its bytes, so the writer has to go on with the
    // rest.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE);
    SSL_CTX_set_alpn_select_cb(context, SelectProtocol, nullptr);
    SSL_CTX_set_default_passwd_cb(context, NoPassword);

    if (SSL_CTX_use_certificate_chain_file(context, certificate_.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, key_.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context) != 1) {
        throw std::runtime_error("Can not load " + certificate_.string() + " with " + key_.string() + ": " +
                                 TakeError());
    }
    return owner;
}

}  // namespace vantik::http
