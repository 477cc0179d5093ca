/*
 * Exercises the functions that the host offers to plug-ins, from within a plug-in. Start replaces
 * entries of the gain plug-in's table, so that the host structure and the event service land in
 * globals and each test's own closures run when the update thread starts and stops. Callbacks add
 * texts to calls, which the test body then compares with what it expects. Objects are created in
 * the start closure, where the service is known, and mostly deleted in the stop closure.
 */
#include <arpa/inet.h>

#include <functional>

#include "plugins/test_plugin.h"
#include "support/tcp_client.h"

namespace vantik {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

// What the plug-in was given, and what it does when the update thread starts and stops.
const vantik_HostServices* host;
// These are globals because the table holds plain function pointers: the lambdas put there cannot
// capture anything.
vantik_EventService* service;
std::function<void()> onStart;
std::function<void()> onStop;

/// Adds the text that `user` points to.
void Record(void* user) {
    calls.Add(static_cast<const char*>(user));
}

// The services take a void* for user data. Casting const away is fine here as the callbacks only
// read the text.
void* Label(const char* text) {
    return const_cast<char*>(text);
}

class HostServices : public PluginTest {
protected:
    // Changes the table before the instance is created, since the host calls these entries during
    // creation. Tests use what the start closure produced as soon as this returns.
    void Start(std::function<void()> start, std::function<void()> stop) {
        onStart = std::move(start);
        onStop = std::move(stop);
        // Keeps the address for the test; CanHost is the first entry to receive it.
        plugin->CanHost = [](const vantik_HostServices* given) { return (host = given) != nullptr; };
        plugin->StartUpdateThread = [](void*, vantik_EventService* given) { service = given, onStart(); };
        // The plug-in's own version would report 0, because its meter timer is never created once
        // StartUpdateThread is replaced.
        plugin->IsReadyToStart = [](void*) { return 1; };
        plugin->StopUpdateThread = [](void*) { onStop(); };
        instance.emplace("", WithPlugins(plugin.Path()));
    }

    // Optional, so that it can be created after the table has been changed and ended early by a
    // test. As a member of the derived fixture it is destroyed before anything PluginTest holds.
    std::optional<CTestInstance> instance;
};

TEST_F(HostServices, BothRecordsDescribeTheProduct) {
    const vantik_ProcessInfo& info = *TARVEX_GetProcessInfo();
    // Pins the size of the record, so a change of layout does not pass unnoticed. This half needs
    // no instance.
    EXPECT_EQ(info.size, 40u);
    EXPECT_EQ(Concat(info.product_name, "|", info.function_prefix, "|", info.short_name, "|", info.version_text),
              "TARVEX VANTIK.SK|vantik_|vantik|1.3.6");

    Start([] {}, [] {});
    EXPECT_EQ(Concat(host->product_name, "|", host->version_text), "TARVEX VANTIK.SK|1.3.6");
    // The last five values equal what the gain plug-in declares in its table: 64 frames, 2
    // channels, 1 input, 1 output and 48000.
    EXPECT_THAT((std::vector<uint64_t>{host->size, host->revision, host->version, host->frames, host->channels,
                                       host->inputs, host->outputs, host->sample_rate}),
                ElementsAre(344, 0x104, 0x01030006, 64, 2, 1, 1, 48000));
}

TEST_F(HostServices, AReferenceHoldsTheStartUntilATimerReleasesIt) {
    // Static, so that the lambdas without captures can reach them and they outlive the start
    // closure.
    static vantik_Timer* timer;
    static vantik_Timer* cancelled;
    const auto start = [] {
        cancelled = host->NewTimer(service, 0, Record, Label("cancelled"));
        // Due at once, yet it cannot fire before this closure returns to the event loop.
        // Cancelling it here therefore means that "cancelled" is never recorded.
        host->StartTimer(cancelled, 0);
        EXPECT_TRUE(host->IsTimerPending(cancelled));
        host->CancelTimer(cancelled);
        EXPECT_FALSE(host->IsTimerPending(cancelled));

        const auto tick = [](void*) {
            static int ticks = 0;
            calls.Add("tick");
            // Ticks 1 and 2 return here and tick 3 goes on to cancel and release. The remainder
            // lets the static counter serve a repeated run of the test, where ticks 4 to 6 do the
            // same.
            if (++ticks % 3 != 0) return;
            host->CancelTimer(timer);
            host->Release(service, 0);
        };
        // Taken before the timer starts and given back in the third tick. Until then creation of
        // the instance does not finish, which is why the test finds all three ticks without asking
        // for a number.
        host->AddRef(service);
        timer = host->NewTimer(service, 1, tick, nullptr);
        host->StartTimer(timer, 5);
    };
    Start(start, [] {
        // The null shows that DeleteTimer has to accept it.
        for (vantik_Timer* each : {timer, cancelled, static_cast<vantik_Timer*>(nullptr)}) host->DeleteTimer(each);
    });

    EXPECT_THAT(calls.Take(), ElementsAre("tick", "tick", "tick"));
}

TEST_F(HostServices, ANotifierGathersRequestsAndTakesThemFromAnyThread) {
    static vantik_Notifier* notifier;
    const auto start = [] {
        notifier = host->NewNotifier(service, Record, Label("notified"));
        EXPECT_FALSE(host->IsNotifierPending(notifier));
        host->Notify(notifier);
        // The second request comes before the callback could run, so both together give one
        // "notified".
        host->Notify(notifier);
        EXPECT_TRUE(host->IsNotifierPending(notifier));
    };
    Start(start, [] { host->DeleteNotifier(notifier); });
    EXPECT_THAT(calls.Take(1), ElementsAre("notified"));

    // This time the request comes from the test's thread instead of the update thread, and after
    // an earlier one was delivered.
    host->Notify(notifier);
    EXPECT_THAT(calls.Take(1), ElementsAre("notified"));
}

TEST_F(HostServices, ObjectsMayOutliveTheUpdateThreadUntilTheProcessEnds) {
    static vantik_Timer* timer;
    static vantik_Notifier* notifier;
    static vantik_Watch* watch;
    // Static, because the replacement below captures nothing but still has to call the original.
    static const auto exitProcess = plugin->ExitProcess;
    plugin->ExitProcess = [](void* process) {
        // The update thread has ended by now, so this request must neither crash nor reach Record:
        // "ended" is the sole entry expected.
        host->Notify(notifier);
        // The deletions come before the original ExitProcess, while the process still exists.
        host->DeleteNotifier(notifier), host->DeleteTimer(timer), host->DeleteWatch(watch);
        exitProcess(process);
        calls.Add("ended");
    };
    const auto start = [&] {
        timer = host->NewTimer(
            service, 1, [](void*) {}, nullptr);
        host->StartTimer(timer, 1);
        notifier = host->NewNotifier(service, Record, Label("notified"));
        watch = host->NewWatch(
            service, storage.Path().c_str(), [](auto...) {}, nullptr);
    };
    // The stop closure deletes nothing on purpose; the objects are left for ExitProcess.
    Start(start, [] {});
    instance.reset();

    EXPECT_THAT(calls.Take(), ElementsAre("ended"));
}

TEST_F(HostServices, WatchesReportChangesWithOrWithoutSubDirectories) {
    static vantik_Watch* deep;
    static vantik_Watch* flat;
    // Made before the watches exist, so its creation is not among the reported events.
    std::filesystem::create_directory(storage.Path() / "sub");
    const auto start = [&] {
        const auto report = [](void* label, int event, char* path) {
            calls.Add(Concat(static_cast<char*>(label), " ", std::to_string(event), " ", path));
        };
        deep = host->NewWatch(service, storage.Path().c_str(), report, Label("deep"));
        // The 0 leaves sub-directories out. Writing "sub/b" is thus reported by deep alone and "a"
        // by both, three reports in all, whose order between the two watches is not fixed.
        flat = host->NewWatch2(service, storage.Path().c_str(), 0, report, Label("flat"));
    };
    Start(start, [] { host->DeleteWatch(deep), host->DeleteWatch(flat); });

    storage.Write("sub/b", "");
    storage.Write("a", "");
    EXPECT_THAT(calls.Take(3), UnorderedElementsAre("deep 1 sub/b", "deep 1 a", "flat 1 a"));
}

TEST_F(HostServices, AReaderGivesTheContentOrTheReason) {
    storage.Write("file", "content");
    const auto start = [&] {
        const auto report = [](void*, bool ok, const char* data, size_t length, const char* error) {
            // A successful read passes a null error, which must not reach Concat as a string.
            calls.Add(Concat(ok ? "ok|" : "failed|", std::string_view(data, length), "|", error ? error : "(null)"));
        };
        vantik_FileReader* reader = host->NewFileReader(service);
        host->SetReaderTexts(reader, "first", nullptr);
        // The empty name yields the storage directory itself, which exists but is no regular file.
        for (const char* name : {"missing", "", "file"}) {
            host->Read(reader, (storage.Path() / name).c_str(), report, nullptr);
        }
        // Deleted right after the requests were made; their three results are still expected, in
        // the order of the requests.
        host->DeleteFileReader(reader);
    };
    Start(start, [] {});

    EXPECT_THAT(calls.Take(3),
                ElementsAre("failed||No such file or directory", "failed||Unsupported file type", "ok|content|(null)"));
}

vantik_Listener* listener;
vantik_Connection* connection;

/// Echoes lines until it reads "bye".
void OnConnectionEvent(void*, int event, const char* data, size_t length) {
    // Other events, such as the end of the connection, carry no line to answer.
    if (event != VANTIK_TCP_MESSAGE) return;
    EXPECT_TRUE(host->IsConnectionOpen(connection));
    // In line mode the text arrives without its line end, so "bye\n" compares equal to "bye".
    std::string_view(data, length) == "bye" ? host->CloseConnection(connection) : host->Send(connection, data, length);
}

/// Takes one connection only.
bool OnAccept(void*, int socket, sockaddr* peer, int) {
    EXPECT_EQ(peer->sa_family, AF_INET);
    // Refusing makes the host close the socket and report "connection rejected" through
    // OnListenError.
    if (connection) return false;
    connection = host->NewConnection(service);
    host->StartConnection(connection, socket, VANTIK_TCP_LINES, OnConnectionEvent, nullptr);
    return true;
}

void OnListenError(void* label, int kind, int code, const char* text, size_t length) {
    calls.Add(Concat(static_cast<char*>(label), " ", std::to_string(kind), " ", std::to_string(code), " ",
                     std::string_view(text, length)));
}

TEST_F(HostServices, APluginServesTcp) {
    uint16_t port = 0;
    const auto start = [&port] {
        listener = host->NewListener(service);
        // Port 0 lets the system choose a free one, as this first round only checks opening and
        // closing.
        const sockaddr_in anyPort{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
        EXPECT_TRUE(host->Listen(listener, reinterpret_cast<const sockaddr*>(&anyPort), sizeof anyPort, OnAccept,
                                 nullptr, nullptr));
        EXPECT_TRUE(host->IsListening(listener));
        // The same listener is used again by ListenOn below, so closing must leave it reusable.
        host->CloseListener(listener);
        EXPECT_FALSE(host->IsListening(listener));

        // A null pointer ends the list of addresses.
        const char* addresses[] = {"127.0.0.1", nullptr};
        const auto listen = [&](uint16_t free) {
            return host->ListenOn(listener, free, VANTIK_LISTEN_IPV4, addresses, OnAccept, OnListenError, Label("l"));
        };
        port = ListenOnFreePort(listen).value_or(0);
        EXPECT_NE(port, 0);
    };
    // The exchange sets connection back to null, so that OnAccept would take a connection again in
    // a repeated run.
    Start(start, [] { host->DeleteConnection(std::exchange(connection, nullptr)), host->DeleteListener(listener); });

    CTcpClient first(port);
    first.Send("hello\n");
    EXPECT_EQ(first.ReadLine(), "hello");

    // While first holds the single place, a second client sees its connection end without a line.
    EXPECT_EQ(CTcpClient(port).ReadLine(), std::nullopt);
    EXPECT_THAT(calls.Take(1), ElementsAre("l 6 0 connection rejected"));

    first.Send("bye\n");
    EXPECT_EQ(first.ReadLine(), std::nullopt);
}

}  // namespace
}  // namespace vantik
