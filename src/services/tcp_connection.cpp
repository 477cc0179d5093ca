#include "services/tcp_connection.h"

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/sockets.h"

namespace vantik {
namespace {

void MoveBytes(evbuffer* from, size_t count, std::string& to) {
    to.resize(to.size() + count);
    evbuffer_remove(from, to.data() + to.size() - count, count);
}

CTcpConnection& Self(void* pointer) {
    return *static_cast<CTcpConnection*>(pointer);
}

}  // namespace

void CTcpConnection::Start(int socket, TcpMode mode, Callback callback) {
    Close();
    socket_ = platform::CFileDescriptor(socket);
    mode_ = mode;
    callback_ = decltype(callback_)(std::move(callback));

    evutil_make_socket_nonblocking(socket);
    platform::SendWithoutDelay(socket);
    buffers_ = bufferevent_socket_new(base_.get(), socket, BEV_OPT_THREADSAFE);
    if (!buffers_) {
        Fail(ENOMEM);
        return;
    }
    bufferevent_set_max_single_write(buffers_, kMaxQueuedOutputBytes);
    bufferevent_setcb(
        buffers_, [](bufferevent*, void* self) { Self(self).OnReadable(); },
        [](bufferevent*, void* self) { Self(self).OnOutputWritten(); },
        [](bufferevent*, short flags, void* self) { Self(self).OnSocketEvent(flags, errno); }, this);
    bufferevent_enable(buffers_, EV_READ | EV_WRITE);
}

void CTcpConnection::Send(std::string_view text) {
    if (!buffers_ || (mode_ != TcpMode::Raw && mode_ != TcpMode::Line)) return;
    bufferevent_write(buffers_, text.data(), text.size());
    if (mode_ == TcpMode::Line) bufferevent_write(buffers_, "\n", 1);
}

void CTcpConnection::Close() {
    CloseSocket();
    callback_ = {};
}

void CTcpConnection::OnReadable() {
    if (!EnsureOpen() || !(mode_ == TcpMode::Line ? ReadLines() : ReadChunk())) return;
    if (QueuedOutput() > kMaxQueuedOutputBytes) {
        readingPaused_ = true;
        bufferevent_disable(buffers_, EV_READ);
    }
}

void CTcpConnection::OnOutputWritten() {
    if (!open_) {
        EnsureOpen();
        return;
    }
    if (!callback_(TcpEventCode::OutputDrained, {})) return;
    if (std::exchange(readingPaused_, false)) {
        bufferevent_enable(buffers_, EV_READ);
        OnReadable();
    } else if (peerFinished_ && QueuedOutput() == 0) {
        End();
    }
}

void CTcpConnection::OnSocketEvent(short flags, int errorNumber) {
    if (!(flags & BEV_EVENT_EOF)) {
        Fail(errorNumber);
    } else if (EnsureOpen()) {
        // The peer may only have closed its sending side, and still wait for what is queued.
        peerFinished_ = true;
        if (QueuedOutput() == 0) End();
    }
}

bool CTcpConnection::EnsureOpen() {
    return std::exchange(open_, true) || callback_(TcpEventCode::Connected, {});
}

bool CTcpConnection::ReadLines() {
    evbuffer* input = bufferevent_get_input(buffers_);
    while (evbuffer_get_length(input) > 0 && QueuedOutput() <= kMaxQueuedOutputBytes) {
        // A line ends at the first CR or LF, and takes all that follow directly with it.
        size_t endLength = 0;
        const auto end = evbuffer_search_eol(input, nullptr, &endLength, EVBUFFER_EOL_ANY);
        MoveBytes(input, end.pos < 0 ? evbuffer_get_length(input) : end.pos, line_);
        if (line_.size() > kMaxLineBytes) {
            Fail(EMSGSIZE);
            return false;
        }
        if (end.pos < 0) break;
        std::string lineEnd;
        MoveBytes(input, endLength, lineEnd);
        const std::string line = std::exchange(line_, {});
        // A run of CR and LF that a read cut in two is still one line end.
        const bool restOfRun = line.empty() && runMayGoOn_;
        runMayGoOn_ = evbuffer_get_length(input) == 0;
        const std::string_view upToFirstNul = std::string_view(line).substr(0, line.find('\0'));
        if (!restOfRun && !callback_(TcpEventCode::Message, upToFirstNul)) return false;
    }
    return true;
}

bool CTcpConnection::ReadChunk() {
    evbuffer* input = bufferevent_get_input(buffers_);
    std::string chunk;
    MoveBytes(input, evbuffer_get_length(input), chunk);
    return chunk.empty() || mode_ != TcpMode::Raw || callback_(TcpEventCode::Message, chunk);
}

void CTcpConnection::Fail(int errorNumber) {
    if (EnsureOpen() && callback_(TcpEventCode::Error, std::generic_category().message(errorNumber))) End();
}

void CTcpConnection::End() {
    CloseSocket();
    callback_(TcpEventCode::Ended, {});
}

void CTcpConnection::CloseSocket() {
    if (buffers_) {
        // libevent frees its side later, in a loop that may never turn again; the socket must not wait for that.
        bufferevent_disable(buffers_, EV_READ | EV_WRITE);
        bufferevent_free(std::exchange(buffers_, nullptr));
    }
    socket_.Close();
    line_.clear();
    open_ = runMayGoOn_ = readingPaused_ = peerFinished_ = false;
}

size_t CTcpConnection::QueuedOutput() const {
    return evbuffer_get_length(bufferevent_get_output(buffers_));
}

}  // namespace vantik
