#include "control/plugins/host_services.h"

#include "base/guarded.h"
#include "base/product.h"

namespace vantik {
namespace {

constexpr uint32_t kRevision = 0x104;

// A handle is the address of its object.

CEventService* ObjectOf(vantik_EventService* handle) {
    return reinterpret_cast<CEventService*>(handle);
}
CEventTimer* ObjectOf(vantik_Timer* handle) {
    return reinterpret_cast<CEventTimer*>(handle);
}
CEventNotifier* ObjectOf(vantik_Notifier* handle) {
    return reinterpret_cast<CEventNotifier*>(handle);
}
CDirectoryWatcher* ObjectOf(vantik_Watch* handle) {
    return reinterpret_cast<CDirectoryWatcher*>(handle);
}
CFileReader* ObjectOf(vantik_FileReader* handle) {
    return reinterpret_cast<CFileReader*>(handle);
}
CTcpListener* ObjectOf(vantik_Listener* handle) {
    return reinterpret_cast<CTcpListener*>(handle);
}
CTcpConnection* ObjectOf(vantik_Connection* handle) {
    return reinterpret_cast<CTcpConnection*>(handle);
}

/// Gives the plug-in the object that `make` returns.
template <class Handle, class Make>
Handle* New(const char* function, Make make) {
    return Guarded<Handle*>(function, nullptr, [&] { return reinterpret_cast<Handle*>(make().release()); });
}

template <class Handle>
void Delete(Handle* handle) {
    delete ObjectOf(handle);
}

const char* OrEmpty(const char* text) {
    return text ? text : "";
}

// Timers, notifiers and watches

vantik_Timer* NewTimer(vantik_EventService* service, int persistent, vantik_EventCallback callback, void* user) {
    return New<vantik_Timer>(__func__,
                             [&] { return ObjectOf(service)->NewTimer([=] { callback(user); }, persistent); });
}

vantik_Notifier* NewNotifier(vantik_EventService* service, vantik_EventCallback callback, void* user) {
    return New<vantik_Notifier>(__func__, [&] { return ObjectOf(service)->NewNotifier([=] { callback(user); }); });
}

vantik_Watch* NewWatch2(vantik_EventService* service, const char* path, int recursive, vantik_WatchCallback callback,
                        void* user) {
    const auto report = [=](WatchEventKind kind, std::string copy) {
        callback(user, static_cast<int>(kind), copy.data());
    };
    return New<vantik_Watch>(__func__,
                             [&] { return ObjectOf(service)->WatchDirectory(OrEmpty(path), recursive, report); });
}

vantik_Watch* NewWatch(vantik_EventService* service, const char* path, vantik_WatchCallback callback, void* user) {
    return NewWatch2(service, path, /*recursive=*/1, callback, user);
}

// File readers

vantik_FileReader* NewFileReader(vantik_EventService* service) {
    return New<vantik_FileReader>(__func__, [&] { return ObjectOf(service)->NewFileReader(); });
}

void Read(vantik_FileReader* reader, const char* path, vantik_ReadCallback callback, void* user) {
    const auto report = [=](bool ok, std::string_view data, std::string_view error) {
        callback(user, ok, OrEmpty(data.data()), data.size(), error.empty() ? nullptr : std::string(error).c_str());
    };
    Guarded(__func__, [&] { ObjectOf(reader)->Read(OrEmpty(path), report); });
}

void SetReaderTexts(vantik_FileReader* reader, const char* first, const char* second) {
    Guarded(__func__, [&] { ObjectOf(reader)->SetTexts(OrEmpty(first), OrEmpty(second)); });
}

// Listeners

auto WrapAccept(vantik_AcceptCallback callback, void* user) {
    return [=](int socket, const sockaddr* peer, int peerLength) {
        return callback(user, socket, const_cast<sockaddr*>(peer), peerLength);
    };
}

auto WrapError(vantik_ListenErrorCallback callback, void* user) {
    return [=](TcpEventCode kind, int errorNumber, std::string_view text) {
        if (callback) callback(user, static_cast<int>(kind), errorNumber, OrEmpty(text.data()), text.size());
    };
}

vantik_Listener* NewListener(vantik_EventService* service) {
    return New<vantik_Listener>(__func__, [&] { return ObjectOf(service)->NewTcpListener(); });
}

bool Listen(vantik_Listener* listener, const sockaddr* address, int addressLength, vantik_AcceptCallback onAccept,
            vantik_ListenErrorCallback onError, void* user) {
    return Guarded(__func__, false, [&] {
        return ObjectOf(listener)->Listen(address, addressLength, WrapAccept(onAccept, user), WrapError(onError, user));
    });
}

bool ListenOn(vantik_Listener* listener, int port, int flags, const char** addresses, vantik_AcceptCallback onAccept,
              vantik_ListenErrorCallback onError, void* user) {
    return Guarded(__func__, false, [&] {
        std::vector<std::string> texts;
        for (const char** address = addresses; address && *address; ++address) texts.emplace_back(*address);
        return ObjectOf(listener)->ListenOn(static_cast<uint16_t>(port), flags, texts, WrapAccept(onAccept, user),
                                            WrapError(onError, user));
    });
}

// Connections

vantik_Connection* NewConnection(vantik_EventService* service) {
    return New<vantik_Connection>(__func__, [&] { return ObjectOf(service)->NewTcpConnection(); });
}

void StartConnection(vantik_Connection* connection, int socket, int mode, vantik_ConnectionCallback callback,
                     void* user) {
    const auto report = [=](TcpEventCode event, std::string_view text) {
        callback(user, static_cast<int>(event), OrEmpty(text.data()), text.size());
    };
    Guarded(__func__, [&] { ObjectOf(connection)->Start(socket, static_cast<TcpMode>(mode), report); });
}

void Send(vantik_Connection* connection, const char* data, size_t length) {
    Guarded(__func__, [&] { ObjectOf(connection)->Send({data, length}); });
}

/// "1.2.3" as 0x01020003.
constexpr uint32_t PackVersion(std::string_view text) {
    std::array<uint32_t, 3> parts{};
    size_t index = 0;
    for (const char character : text) {
        if (character == '.') {
            ++index;
        } else {
            parts[index] = 10 * parts[index] + (character - '0');
        }
    }
    return parts[0] << 24 | parts[1] << 16 | parts[2];
}

constexpr vantik_HostServices kHostServices{
    .size = sizeof(vantik_HostServices),
    .revision = kRevision,
    .product_name = kProductName,
    .version = PackVersion(VANTIK_VERSION),
    .reserved1 = 0,
    .version_text = VANTIK_VERSION,
    .frames = kDefaultChunkFrames,
    .channels = kHostChannels,
    .inputs = 1,
    .outputs = 1,
    .sample_rate = kHostSampleRate,

    .AddRef = [](vantik_EventService* service) { ObjectOf(service)->AddRef(); },
    .Release = [](vantik_EventService* service, int exitCode) { ObjectOf(service)->Release(exitCode); },

    .NewTimer = NewTimer,
    .DeleteTimer = Delete,
    .StartTimer = [](vantik_Timer* timer, int ms) { ObjectOf(timer)->Start(std::chrono::milliseconds(ms)); },
    .IsTimerPending = [](vantik_Timer* timer) { return ObjectOf(timer)->IsPending(); },
    .CancelTimer = [](vantik_Timer* timer) { ObjectOf(timer)->Cancel(); },

    .NewNotifier = NewNotifier,
    .DeleteNotifier = Delete,
    .Notify = [](vantik_Notifier* notifier) { ObjectOf(notifier)->Notify(); },
    .IsNotifierPending = [](vantik_Notifier* notifier) { return ObjectOf(notifier)->IsPending(); },
    .reserved2 = {},

    .NewWatch = NewWatch,
    .DeleteWatch = Delete,
    .NewWatch2 = NewWatch2,

    .NewFileReader = NewFileReader,
    .DeleteFileReader = Delete,
    .Read = Read,
    .SetReaderTexts = SetReaderTexts,

    .NewListener = NewListener,
    .DeleteListener = Delete,
    .IsListening = [](vantik_Listener* listener) { return ObjectOf(listener)->IsListening(); },
    .Listen = Listen,
    .CloseListener = [](vantik_Listener* listener) { ObjectOf(listener)->Close(); },

    .NewConnection = NewConnection,
    .DeleteConnection = Delete,
    .IsConnectionOpen = [](vantik_Connection* connection) { return ObjectOf(connection)->IsOpen(); },
    .StartConnection = StartConnection,
    .Send = Send,
    .CloseConnection = [](vantik_Connection* connection) { ObjectOf(connection)->Close(); },
    .reserved3 = nullptr,

    .ListenOn = ListenOn,
    .reserved4 = nullptr,
};

}  // namespace

const vantik_HostServices& HostServices() {
    return kHostServices;
}

vantik_EventService* HandleOf(CEventService& service) {
    return reinterpret_cast<vantik_EventService*>(&service);
}

}  // namespace vantik
