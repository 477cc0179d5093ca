/*
 * Runs one instance with a JSON port, an HTTP and an HTTPS server, and offers activities that
 * strain it from many sides: audio, host calls, clients of several kinds, changed files, further
 * servers and a second instance. Each activity is a callable that does one round. The rounds share
 * the instance, the storage and the ports, which the constructor sets up, but open their own
 * connections. Four of them send the same session through Operate, each over another channel.
 * Failed checks in a round throw.
 */
#include "system/station.h"

#include <stdexcept>

#include "support/eventually.h"
#include "system/strain.h"

namespace vantik {
namespace {

using namespace std::chrono_literals;

constexpr int kStopMs = 100'000;  // a stop waits for the pages, which are slow to make under a sanitizer
constexpr auto kPause = 10ms;     // keeps those who never tire from starving the others
constexpr char kPoll[] = R"({"change":null})";

// Only the start of an answer is compared, because other clients change the same instance in the
// meantime and the rest can differ.
struct Exchange {
    const char* request;
    const char* answerStart;
};

/// Undo and redo may find that another client has just emptied their stack.
constexpr Exchange kSession[] = {
    {kPoll, R"({"change":{)"},
    {R"({"set":{"preset":{"limiter":{"latency":7},"agc":{"freq":900}}}})", R"({"OK")"},
    {R"({"set":{"settings":{"gain":{"in":6},"delay":{"on":true,"delay":0.01}}}})", R"({"OK")"},
    {R"({"undo":null})", "{"},
    {R"({"redo":null})", "{"},
    {R"({"save":"Shared"})", R"({"OK")"},
    {kPoll, R"({"change")"},
    {R"({"load":"Natural"})", R"({"OK")"},
    {R"({"set":{"gain":{"preset":{"amp":{"gain":80}}}}})", R"({"OK")"},
    {R"({"set":{"settings":{"gain":{"in":0},"delay":{"on":false}}}})", R"({"OK")"},
    {R"({"load":"Shared"})", R"({"OK")"},
    {R"({"get":{"vu":null}})", R"({"get":{"vu":{)"},
};

// An exception ends the whole round at its first failure. An ASSERT of GoogleTest would merely
// return from the helper it stands in.
void Require(bool holds, std::string_view what) {
    if (!holds) throw std::runtime_error(Concat("failed: ", what));
}

void RequireIn(const std::string& answer, std::string_view part) {
    Require(answer.find(part) != std::string::npos, Concat(part, " in ", answer));
}

// The station passes "no", the mirror on the same storage "yes", and all else is equal.
Parameters StationParameters(const CTempDirectory& storage, const char* stateReadOnly) {
    return MakeParameters({{"SETUP_USER", "owner"},
                           {"STATE_RO", stateReadOnly},
                           {"TARVEX_PLUGINS", "gain=" GAIN_PLUGIN},
                           {"SSL_CERTIFICATE_PATH", storage.Path() / "certificate.pem"},
                           {"SSL_PRIVATE_PATH", storage.Path() / "privatekey.pem"}});
}

/// The body of the answer.
std::string HttpGet(uint16_t port, std::string_view path, std::string_view body = {}) {
    CTcpClient connection(port);
    // A request in HTTP/1.0 without keep-alive has the server close the connection after its
    // answer, which ReadToEnd relies on. The body carries a JSON request, if there is one.
    connection.Send(Concat("GET ", path, " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: ",
                           std::to_string(body.size()), "\r\n\r\n", body));
    // Lines keep their "\r", so a lone "\r" is the empty line after the headers. A connection that
    // ends early counts as one too, or the loop would never finish.
    while (connection.ReadLine().value_or("\r") != "\r") {
    }
    return connection.ReadToEnd();
}

void StopUnderAClient(int64_t server, uint16_t port) {
    CWebSocketClient socket(port);
    // The answer is not read, so the stop begins with a client connected and a request just sent.
    socket.Send(kPoll);
    Require(vantik_Webserver_Stop(server, kStopMs) == 0, "stopping a server");
}

}  // namespace

CStation::CStation(const CTempDirectory& storage)
    : storage_(storage),
      parameters_(StationParameters(storage, "no")),
      instance_(CTestInstance::ServingJson(storage.Path(), parameters_)) {
    // The parameters already name these two files, which have to exist before the HTTPS server
    // starts.
    MakeCertificate(storage, "station");
    const auto server =
        StartWebServerOnPorts([&](uint16_t http, uint16_t https) { return vantik_Webserver(http, https, instance_); },
                              VANTIK_WEBSERVER_HTTP | VANTIK_WEBSERVER_HTTPS);
    httpPort_ = server.http;
    httpsPort_ = server.https;
    // Activities begin with a request at once, so the constructor waits until the server answers.
    EXPECT_TRUE(Eventually([&] { return HttpGet(httpPort_, "/json/get/status").starts_with(R"({"get")"); }));
}

std::vector<CStation::Activity> CStation::Activities() const {
    std::vector<Activity> activities;
    for (const auto round :
         {&CStation::PlayAudio, &CStation::OperateAsHost, &CStation::OperateOverJsonPort,
          &CStation::OperateOverWebSocket, &CStation::OperateOverHttp, &CStation::BrowseOverHttps,
          &CStation::ChangeFiles, &CStation::RunAnotherServer, &CStation::RunAServerOverTcp, &CStation::RunAMirror}) {
        // Binds the bare pointer, so the station must outlive the activities it hands out.
        activities.emplace_back(std::bind_front(round, this));
    }
    return activities;
}

// `ask` sends one request and returns its answer, so a channel needs no more than that to run the
// session. The first unexpected answer ends the round.
void CStation::Operate(const Channel& ask) {
    for (const auto& [request, answerStart] : kSession) {
        const std::string answer = ask(request);
        Require(answer.starts_with(answerStart), Concat(request, " gave ", answer));
        std::this_thread::sleep_for(kPause);
    }
}

void CStation::PlayAudio() const {
    Require(IsUnderCeiling(instance_.Process(TwoTones(512, 0.9f))), "the ceiling");
    std::this_thread::sleep_for(kPause);
}

void CStation::OperateAsHost() const {
    const CTestClient client(instance_);
    Operate([&](const std::string& request) { return client.Ask(request); });
    RequireIn(client.Ask(R"({"_auth":{"add":{"user":"anna","secret":"a","access":"v"}}})"), "_auth_changed_");
    vantik_SetMetadata(instance_, "title", "A song");
    vantik_Webserver_SetAppHealth(instance_, 200, "text/plain", "OK, on air");
    Require(vantik_GetEstimatedDelay(instance_) > 0, "the delay");
    Require(vantik_SaveState(instance_) == 0, "saving");
}

void CStation::OperateOverJsonPort() const {
    CTcpClient connection(jsonPort_);
    Operate([&](const std::string& request) {
        connection.Send(request + "\n");
        return connection.ReadLine().value_or("");
    });
    // Asks for everything and leaves without reading, so the server has an answer for a client
    // that is gone.
    connection.Send("{\"get\":null}\n");
    connection.Abort();
}

void CStation::OperateOverWebSocket() const {
    CWebSocketClient socket(httpPort_);
    Operate([&](const std::string& request) {
        socket.Send(request);
        return socket.Receive().payload;
    });
    socket.Send(kPoll);  // and leaves without its answer
}

void CStation::OperateOverHttp() const {
    // Each request of the session opens a connection of its own, unlike those over the JSON port
    // and the WebSocket.
    Operate([&](const std::string& request) { return HttpGet(httpPort_, "/json", request); });
    RequireIn(HttpGet(httpPort_, "/login.html"), "_csrf");
    RequireIn(HttpGet(httpPort_, "/apphealth"), "OK");
}

void CStation::BrowseOverHttps() const {
    // With --compressed curl asks for a packed answer and unpacks it, so the text can be searched.
    RequireIn(Curl(Concat("--http2 --compressed ", Url(httpsPort_, "/", "https"), " ",
                          Url(httpsPort_, "/json/get/status", "https"))),
              "preset_changed");
}

/// Each change stays long enough for the watch on the storage to notice it.
void CStation::ChangeFiles() const {
    const std::string preset = ReplaceAll(storage_.Read("Natural.pst"), R"("Natural")", R"("Outside")");
    // The preset appears cut in half first, so the watch meets JSON that does not parse before the
    // whole file replaces it.
    storage_.Write("Outside.pst", preset.substr(0, preset.size() / 2));
    // Written anew with the same content, so it still fits the private key.
    storage_.Write("certificate.pem", storage_.Read("certificate.pem"));
    std::this_thread::sleep_for(350ms);
    storage_.Write("Outside.pst", preset);
    storage_.Write("copy", ReplaceAll(storage_.Read("state.json"), R"("out": 0.0)", R"("out": 1.0)"));
    // A rename within one directory replaces the file in a single step, so a reader finds the old
    // state or the new one and never a part.
    std::filesystem::rename(storage_.Path() / "copy", storage_.Path() / "state.json");
    std::this_thread::sleep_for(350ms);
    // Lets the next round add the preset as a new one.
    std::filesystem::remove(storage_.Path() / "Outside.pst");
}

void CStation::RunAnotherServer() const {
    const auto [id, port] = StartWebServer([&](uint16_t free) { return vantik_Webserver(free, 0, instance_); });
    StopUnderAClient(id, port);
}

void CStation::RunAServerOverTcp() const {
    // This server is given the address of the JSON port instead of the instance, so its requests
    // reach the station over TCP.
    const auto [id, port] =
        StartWebServer([&](uint16_t free) { return vantik_Webserver_tcp(free, 0, "127.0.0.1", jsonPort_); });
    StopUnderAClient(id, port);
}

void CStation::RunAMirror() const {
    const CTestInstance mirror(storage_.Path(), StationParameters(storage_, "yes"));
    Require(IsUnderCeiling(mirror.Process(TwoTones(512))), "the mirror's ceiling");
    RequireIn(CTestClient(mirror).Ask(kPoll), "presetlist");
    // Longer than the 350 ms between two steps of ChangeFiles, so that a change can fall into the
    // mirror's life.
    std::this_thread::sleep_for(400ms);
}

}  // namespace vantik
