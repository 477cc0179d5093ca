/*
 * Moves bytes between one non-blocking socket and its caller, with or without TLS. StartTls, Read
 * and Write each hand a single attempt to Complete, which repeats it and waits for the socket in
 * between. While tls_ is set, reads and writes go through OpenSSL; Finish drops it again, so
 * StartTls has to come before the first byte and Finish last.
 */
#include "server/http/stream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <array>

namespace vantik::http {
namespace {

using namespace std::chrono_literals;
using platform::Direction;

constexpr auto kWriteStallLimit = 30s;
constexpr auto kLingerTime = 1s;

}  // namespace

CStream::CStream(platform::CFileDescriptor socket, const platform::CStopSignal& stop)
    : socket_(std::move(socket)), stop_(stop), tls_(nullptr, SSL_free) {}

// A result of 0 means the end of the stream or a failure; only `error` tells them apart, and it is
// clear at an orderly end.
template <class Call>
size_t CStream::Complete(Call call, Direction direction, platform::Deadline deadline, std::error_code& error) {
    for (error.clear(); !error; error = platform::WaitForSocket(socket_.Get(), direction, deadline, stop_)) {
        // SSL_get_error also looks at this thread's error queue, so an entry left by an earlier
        // call would pass for a failure of this one.
        ERR_clear_error();
        const auto result = call();
        if (result > 0) return static_cast<size_t>(result);
        if (tls_) {
            const int need = SSL_get_error(tls_.get(), static_cast<int>(result));
            if (need != SSL_ERROR_WANT_READ && need != SSL_ERROR_WANT_WRITE) {
                error = std::make_error_code(need == SSL_ERROR_ZERO_RETURN ? std::errc() : std::errc::protocol_error);
                break;
            }
            // TLS may have to write in order to read, or the reverse, so the next wait follows
            // what OpenSSL asks for and not the caller's direction.
            direction = need == SSL_ERROR_WANT_READ ? Direction::Read : Direction::Write;
        } else if (result == 0 || errno != EAGAIN) {
            error.assign(result == 0 ? 0 : errno, std::generic_category());
            break;
        }
    }
    return 0;
}

bool CStream::StartTls(SSL_CTX& context, platform::Deadline deadline) {
    tls_.reset(SSL_new(&context));
    if (!tls_ || SSL_set_fd(tls_.get(), socket_.Get()) != 1) return false;
    std::error_code error;
    return Complete([&] { return SSL_accept(tls_.get()); }, Direction::Read, deadline, error) > 0;
}

bool CStream::NegotiatedHttp2() const {
    const unsigned char* name = nullptr;
    unsigned size = 0;
    if (tls_) SSL_get0_alpn_selected(tls_.get(), &name, &size);
    return std::string_view(reinterpret_cast<const char*>(name), size) == "h2";
}

size_t CStream::Read(std::span<char> buffer, platform::Deadline deadline, std::error_code& error) {
    // A peer that never pauses would never reach the wait, where these two are otherwise noticed.
    if (stop_.IsRaised() || std::chrono::steady_clock::now() > deadline) {
        error = std::make_error_code(stop_.IsRaised() ? std::errc::operation_canceled : std::errc::timed_out);
        return 0;
    }
    const auto read = [&]() -> ssize_t {
        return tls_ ? SSL_read(tls_.get(), buffer.data(), static_cast<int>(buffer.size()))
                    : recv(socket_.Get(), buffer.data(), buffer.size(), 0);
    };
    return Complete(read, Direction::Read, deadline, error);
}

std::error_code CStream::Write(std::string_view bytes) {
    const auto write = [&]() -> ssize_t {
        return tls_ ? SSL_write(tls_.get(), bytes.data(), static_cast<int>(bytes.size()))
                    : platform::SendSome(socket_.Get(), bytes);
    };
    while (!bytes.empty()) {
        std::error_code error;
        // The deadline starts anew for each piece, so it limits a stall and not the whole
        // transfer. Between retries `bytes` stays unchanged, as OpenSSL expects of a repeated
        // SSL_write.
        const size_t written = Complete(write, Direction::Write, platform::After(kWriteStallLimit), error);
        if (written == 0) return error ? error : std::make_error_code(std::errc::broken_pipe);
        bytes.remove_prefix(written);
    }
    return {};
}

void CStream::Finish() {
    if (std::exchange(finished_, true)) return;
    // The closing alert may only be sent after a completed handshake. With tls_ gone, the Read
    // below takes raw bytes from the socket without decrypting them.
    if (tls_ && SSL_is_init_finished(tls_.get())) SSL_shutdown(tls_.get());
    tls_.reset();
    shutdown(socket_.Get(), SHUT_WR);

    // One deadline covers the whole loop, so a peer that keeps sending holds the thread for about
    // a second at most.
    const auto deadline = platform::After(kLingerTime);
    std::array<char, 4096> dropped;
    std::error_code error;
    while (Read(dropped, deadline, error) > 0) {
    }
}

}  // namespace vantik::http
