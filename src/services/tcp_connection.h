#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"
#include "services/event.h"

struct bufferevent;

namespace vantik {

/// Plug-ins see these numbers.
enum class TcpEventCode : int {
    Connected = 0,
    Ended = 1,
    Message = 2,  ///< with one line or one chunk
    OutputDrained = 3,
    TimedOut = 4,
    Error = 5,     ///< with the system's text
    Rejected = 6,  ///< listeners only
};

enum class TcpMode : unsigned { Raw = 0, Line = 1 };

/// A longer line ends the connection with an error.
inline constexpr size_t kMaxLineBytes = 16 << 20;
/// With more output queued, nothing is read until the peer has taken all of it.
inline constexpr size_t kMaxQueuedOutputBytes = 1 << 20;

/// One connected socket. Its first event is always `Connected` and, unless it is closed from this side, its last is
/// `Ended`. The callback may close or destroy it. Update thread.
class CTcpConnection {
public:
    using Callback = std::function<void(TcpEventCode code, std::string_view text)>;

    explicit CTcpConnection(EventBase base) : base_(std::move(base)) {}
    ~CTcpConnection() { Close(); }

    /// Takes over the socket.
    void Start(int socket, TcpMode mode, Callback callback);
    bool IsOpen() const { return open_; }
    /// Queues the text, with a line feed after it in line mode.
    void Send(std::string_view text);
    /// Closes the socket at once, without an event; output still queued is dropped.
    void Close();

private:
    void OnReadable();
    void OnOutputWritten();
    void OnSocketEvent(short flags, int errorNumber);

    // Each of these returns false when the connection is gone and must not be touched any more.
    bool EnsureOpen();
    bool ReadLines();
    bool ReadChunk();

    void Fail(int errorNumber);
    void End();
    void CloseSocket();
    size_t QueuedOutput() const;

    EventBase base_;
    platform::CFileDescriptor socket_;
    bufferevent* buffers_ = nullptr;
    TcpMode mode_ = TcpMode::Line;
    CCallback<TcpEventCode, std::string_view> callback_;
    std::string line_;         ///< the part of the next line that has arrived
    bool runMayGoOn_ = false;  ///< the last line end took all input, so more of its CR and LF may follow
    bool open_ = false;
    bool readingPaused_ = false;
    bool peerFinished_ = false;
};

}  // namespace vantik
