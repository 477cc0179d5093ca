/* A host in plain C that knows only the header: it runs every command in process and over the JSON port, exits,
 * starts again and finds everything as it left it. The argument is an empty directory. */
#define _POSIX_C_SOURCE 200809L

#include <arpa/inet.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vantik/vantik.h>

#define CHECK(condition) ((condition) ? (void)0 : (printf("line %d: %s\n", __LINE__, #condition), exit(1)))

typedef struct {
    vantik_Process* process;
    pthread_t thread;
    struct sockaddr_in address;
    vantik_Client* client;
    FILE* connection; /* commands go here when it is open, else to the client */
} Host;

static void* RunUpdateThread(void* host) {
    vantik_StartUpdateThread(((Host*)host)->process, ntohs(((Host*)host)->address.sin_port));
    return NULL;
}

/* Whether a socket of another program holds the port: a bind that reuses the address, as the JSON port's does, is
 * refused as in use. */
static int IsTaken(struct sockaddr_in address) {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    const int reuse = 1;
    int taken;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    taken = bind(probe, (struct sockaddr*)&address, sizeof address) != 0 && errno == EADDRINUSE;
    close(probe);
    return taken;
}

/* The port is found free and held until the instance exists, but another program may still take it before the update
 * thread listens. Zero when the update thread ended at its start. */
static int TryStart(Host* host, const char* storage) {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    socklen_t length = sizeof host->address;
    memset(host, 0, sizeof *host);
    host->address.sin_family = AF_INET;
    host->address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    CHECK(bind(probe, (struct sockaddr*)&host->address, length) == 0);
    CHECK(getsockname(probe, (struct sockaddr*)&host->address, &length) == 0);

    CHECK(host->process = vantik_InitProcess(storage));
    close(probe);
    CHECK(pthread_create(&host->thread, NULL, RunUpdateThread, host) == 0);
    if (vantik_WaitUpdateThreadReady(host->process, 10000) != 0) {
        pthread_join(host->thread, NULL);
        vantik_ExitProcess(host->process);
        return 0;
    }
    host->client = vantik_NewClient(host->process);
    return 1;
}

/* Starts again on a new port only when the port was taken; any other failure ends the test. */
static void Start(Host* host, const char* storage) {
    int tries = 0;
    while (!TryStart(host, storage)) CHECK(++tries < 20 && IsTaken(host->address));
}

static void Connect(Host* host) {
    const int connection = socket(AF_INET, SOCK_STREAM, 0);
    CHECK(connect(connection, (struct sockaddr*)&host->address, sizeof host->address) == 0);
    host->connection = fdopen(connection, "r");
}

static void Stop(Host* host) {
    if (host->connection) fclose(host->connection);
    vantik_DeleteClient(host->client);
    vantik_ExitProcess(host->process);
    pthread_join(host->thread, NULL);
}

static void Expect(Host* host, const char* request, const char* wanted) {
    char* answer = NULL;
    size_t size = 0;
    if (host->connection) {
        dprintf(fileno(host->connection), "%s\n", request);
        CHECK(getline(&answer, &size, host->connection) > 0);
    } else {
        answer = vantik_ProcessJson(host->client, request, NULL);
    }
    if (!strstr(answer, wanted)) {
        printf("%s\nwanted %s\nbut got %.500s\n", request, wanted, answer);
        exit(1);
    }
    host->connection ? free(answer) : vantik_FreeJsonAnswer(answer);
}

static void RunEveryCommand(Host* host) {
    static const char* const script[][2] = {
        {"{\"factoryload\":\"Vexmor - Natural\"}", "OK"},
        {"{\"new\":{\"name\":\"Draft\",\"factory\":\"Vexmor - Natural\"}}", "{\"new\":{\"name\":\"Draft\"}}"},
        {"{\"set\":{\"preset\":{\"setup\":{\"hp_freq\":11}}}}", "OK"},
        {"{\"undo\":null}", "OK"},
        {"{\"redo\":null}", "OK"},
        {"{\"get\":{\"preset\":{\"setup\":{\"hp_freq\":null}}}}", "11.0"},
        {"{\"change\":null}", "\"name\":\"Draft\""},
        {"{\"save\":null}", "OK"},
        {"{\"rename\":{\"preset\":\"Draft\",\"name\":\"Final\"}}", "OK"},
        {"{\"export\":\"Final\"}", "{\"setup\":{\"hp_freq\":11.0}}"},
        {"{\"exportfactory\":\"Final\"}", "\"bandprocess\":"},
        {"{\"import\":{\"preset\":\"Guest\",\"content\":{\"presetinfo\":{\"factory_name\":\"Vexmor - Natural\"},"
         "\"preset\":{\"setup\":{\"hp_freq\":22}}}}}",
         "OK"},
        {"{\"load\":\"Guest\"}", "OK"},
        {"{\"get\":{\"preset\":{\"setup\":{\"hp_freq\":null}}}}", "22.0"},
        {"{\"delete\":\"Final\"}", "OK"},
        {"{\"load\":\"Final\"}", "ERROR"},
        {"{\"_auth\":{\"get\":{\"realm\":null}}}", "Authentification is required"},
        {"{\"_info\":null}", "\"version\":\"1.3.6\""},
        {"{\"_vars_xml\":null}", "bandprocess"},
        {"{\"_image\":null}", "{\"_image\":\"iVBOR"},
        {"{\"_ico\":null}", "{\"_ico\":\"AAAB"},
        {"{\"_factory_list\":null}", "\"displayname\":\"Natural\""},
    };
    for (size_t i = 0; i < sizeof script / sizeof script[0]; ++i) Expect(host, script[i][0], script[i][1]);
}

/* A square wave by each of the three roads in turn; the last packet shows that sound comes out. */
static void ProcessAudio(vantik_Process* process) {
    enum { kFrames = 64 };
    float left[kFrames], right[kFrames];
    float* const planes[] = {left, right};
    int16_t packet[2 * kFrames];
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < 2 * kFrames; ++i) {
            const float sample = i < kFrames ? 0.25f : -0.25f;
            vantik_GetBufferIn(process)[i] = planes[i % 2][i / 2] = sample;
            packet[i] = (int16_t)(32767 * sample);
        }
        vantik_ProcessAudio(process, NULL, NULL);
        vantik_ProcessAudio_Planar(process, (const float* const*)planes, planes);
        CHECK(vantik_AddAudio(process, packet, kFrames, VANTIK_FORMAT_S16_LE) == 0);
        CHECK(vantik_GetAudio(process, packet, kFrames, VANTIK_FORMAT_S16_LE) == kFrames);
    }
    CHECK(packet[0] != 0 && left[0] != 0 && vantik_GetBufferOut(process)[0] != 0);
}

int main(int argc, char** argv) {
    Host host;
    CHECK(argc == 2);

    Start(&host, argv[1]);
    ProcessAudio(host.process);
    RunEveryCommand(&host);
    Connect(&host);
    RunEveryCommand(&host);
    Expect(&host, "{\"set\":{\"processorname\":\"Studio\",\"preset\":{\"setup\":{\"hp_freq\":33}}}}", "OK");
    Stop(&host);

    Start(&host, argv[1]);
    Expect(&host, "{\"get\":{\"processorname\":null}}", "Studio");
    Expect(&host, "{\"get\":{\"presetlist\":null}}", "\"name\":\"Guest(1)\"");
    Expect(&host, "{\"get\":{\"preset\":{\"setup\":{\"hp_freq\":null}}}}", "33.0");
    Expect(&host, "{\"undo\":null}", "OK");
    Expect(&host, "{\"get\":{\"preset\":{\"setup\":{\"hp_freq\":null}}}}", "22.0");
    Stop(&host);
    return 0;
}
