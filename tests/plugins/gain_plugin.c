/* A complete plug-in: a gain with a peak meter, a screen, the metadata key "mute" and saved state. */
#include <math.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vantik/plugin.h"

/* kMaxPercent bounds what Set accepts and has to agree with max='200' of the scale in GetVarsXml.
   kTextSize is the size of statePath as well as of the JSON answers. */
enum { kMaxPercent = 200, kMeterIntervalMs = 20, kTextSize = 4096 };

typedef struct {
    int percent; /* of a process without saved state */
} Parameters;

/* One instance, held in a single block from calloc. The table's ExitProcess is plain free, so a
   field that owned memory would need an exit function of its own. ProcessInsert raises peak, the
   timer moves it on to meter, and the JSON functions report percent and meter. */
typedef struct {
    const vantik_HostServices* host;
    uint32_t frames;
    char statePath[kTextSize]; /* empty without storage */
    atomic_int percent;
    atomic_bool muted;
    atomic_int peak; /* percent of full scale, since the meter last took it */
    /* The last peak above 0 that OnMeterTimer took, in percent; clients get it as the vu value. */
    int meter;
    vantik_Timer* meterTimer;
} Process;

/* Remembers what one client was last told, so that TakeNews can find changes for each client
   separately. The process is borrowed: the table's DeleteClient is free, which releases the client
   alone. */
typedef struct {
    Process* process;
    int toldPercent;
    int toldMeter;
} Client;

/* ---- The library ---- */

static vantik_PluginLogCallback writeLog;

/* Has to come before SetPresetManager, which calls writeLog; the pointer is null until then. */
static void SetLoggerCallback(vantik_PluginLogCallback callback) {
    writeLog = callback;
}

static void SetLogSeverity(uint32_t severity) {
    (void)severity; /* the host filters as well */
}

static bool StaticInit(void) {
    return true;
}

static void StaticExit(void) {}

/* A host whose structure is larger than the one compiled in here is accepted, since what this
   plug-in calls lies within the known part. A smaller one could end before a function that is
   needed. */
static bool CanHost(const vantik_HostServices* host) {
    return host->size >= sizeof *host;
}

static const uint32_t* GetPossibleChunkSizeInFrames(void) {
    /* A 0 ends the list. It is static because the caller reads it after the return. */
    static const uint32_t sizes[] = {32, 64, 240, 0};
    return sizes;
}

/* The ids are a contract with the JSON code: Set parses and WriteValues prints object 'amp' with
   'gain' under preset and 'peak' under vu. Rename them in all three places. The default of 100
   matches NewParameters. */
static const char* GetVarsXml(void) {
    return "<Process>"
           " <scales><scale id='percent' mode='int' unit='%' step='1' min='0' max='200' precision='0'/></scales>"
           " <objects><object id='amp'>"
           "  <preset><var id='gain' scale='percent' default='100' title='Gain'/></preset>"
           "  <vu><var id='peak' scale='percent' title='Peak'/></vu>"
           "  <workspace id='process'><config mode='Basic'>"
           "   <left><vumeter var='peak'/></left><row><slider var='gain'/></row>"
           "  </config></workspace>"
           " </object></objects>"
           " <preset><object id='amp' object='amp' title='Gain'/></preset>"
           "</Process>";
}

/* ---- Creation and end ---- */

static void* NewParameters(void) {
    /* Released by plain free through the table, so it must stay one block without owned members. */
    Parameters* parameters = malloc(sizeof *parameters);
    if (parameters) parameters->percent = 100;
    return parameters;
}

static void SetParameter(void* parameters, const char* key, const char* value) {
    if (strcmp(key, "GAIN_PERCENT") == 0) ((Parameters*)parameters)->percent = atoi(value);
}

/* With storage kept by the host, this plug-in saves nothing. */
static void SetPresetManager(void* parameters, const char* name, vantik_StorageRead read,
                             vantik_StorageReserved reserved, vantik_StorageWrite write, vantik_StorageExists exists,
                             vantik_StorageList list, vantik_StorageFreeList freeList, vantik_StorageRemove remove,
                             vantik_StorageRename rename, uint32_t readOnly, void* user) {
    (void)parameters, (void)name, (void)read, (void)reserved, (void)write, (void)exists, (void)list;
    (void)freeList, (void)remove, (void)rename, (void)readOnly, (void)user;
    writeLog(VANTIK_LOG_WARN, "The gain is not saved in the host's storage");
}

/* Copies what it needs out of parameters, as the host frees those before it calls ExitProcess.
   Saved state is not read here; LoadState runs afterwards and replaces the percent set here. */
static void* InitProcess3(const vantik_HostServices* host, const char* storagePath, void* parameters, uint32_t frames) {
    Process* process = calloc(1, sizeof *process);
    if (!process) return NULL;
    process->host = host;
    process->frames = frames;
    process->percent = parameters ? ((Parameters*)parameters)->percent : 100;
    /* With an empty storagePath the zeros from calloc stay, and SaveState recognises the empty
       string. A storagePath of "/s/g" gives "/s/g/gain.txt". */
    if (*storagePath) snprintf(process->statePath, kTextSize, "%s/gain.txt", storagePath);
    return process;
}

static void* InitProcess2(const vantik_HostServices* host, const char* storagePath, void* parameters) {
    /* This entry carries no chunk size, so it comes from the table. Going through
       TARVEX_Plugin_Init picks up a frames value that a test has changed. */
    return InitProcess3(host, storagePath, parameters, TARVEX_Plugin_Init()->frames);
}

/* Frees nothing: the process must go on answering until ExitProcess releases it. */
static int TerminateProcess(void* process) {
    (void)process;
    return 0;
}

/* ---- State ---- */

static bool LoadState(void* handle) {
    Process* process = handle;
    /* Without storage the path is empty and cannot be opened, which ends in the same successful
       return as a first start. */
    FILE* file = fopen(process->statePath, "r");
    if (!file) return true; /* nothing has been saved yet */
    int percent = 0;
    /* A file that exists but does not begin with a number is a failure, and the percent from the
       parameters is kept. */
    const bool loaded = fscanf(file, "%d", &percent) == 1;
    if (loaded) process->percent = percent;
    fclose(file);
    return loaded;
}

static bool SaveState(void* handle) {
    Process* process = handle;
    /* Having nowhere to save counts as success, so that an instance without storage does not
       report an error. */
    if (!*process->statePath) return true;
    FILE* file = fopen(process->statePath, "w");
    if (!file) return false;
    fprintf(file, "%d\n", process->percent);
    /* The text may still be buffered after fprintf, so a full disk can show up as late as fclose;
       hence its result decides. */
    return fclose(file) == 0;
}

/* ---- Audio ---- */

static void ProcessInsert(void* handle, float* in, float* out, uint32_t insertPoint) {
    (void)insertPoint;
    Process* process = handle;
    /* Mute and percent are read once per chunk, so one gain holds for all its samples. A percent
       of 50 gives 0.5, and a sample of 0.8 leaves as 0.4. */
    const float gain = process->muted ? 0 : (float)process->percent / 100;
    float peak = 0;
    /* Two samples per frame, matching the 2 channels in the table: 64 frames are 128 floats. */
    for (uint32_t i = 0; i < 2 * process->frames; ++i) {
        out[i] = gain * in[i];
        peak = fmaxf(peak, fabsf(out[i]));
    }
    /* The peak is measured after the gain and stored as a rounded percent, so 0.4 becomes 40. It
       only rises here, which keeps the loudest chunk until OnMeterTimer sets it back to 0. */
    if (lroundf(100 * peak) > process->peak) process->peak = (int)lroundf(100 * peak);
}

/* At unity it leaves the signal to the host, which saves the delay of the insert point. */
static int IsActive(void* handle) {
    Process* process = handle;
    /* Mute counts as active even at 100 percent, because the silence has to be written by
       ProcessInsert. */
    return process->muted || process->percent != 100;
}

/* ---- The update thread ---- */

static void OnMeterTimer(void* handle) {
    Process* process = handle;
    /* Reading and clearing in one step leaves no gap in which a peak from the audio side could be
       wiped out unread. */
    const int peak = atomic_exchange(&process->peak, 0);
    /* 0 means that nothing has raised the peak since the last tick; the meter then keeps its
       value. */
    if (peak > 0) process->meter = peak;
}

static void StartUpdateThread(void* handle, vantik_EventService* service) {
    Process* process = handle;
    /* The 1 makes the timer repeat, so a single StartTimer keeps the meter going. On failure
       meterTimer stays null and IsReadyToStart reports that to the host. */
    process->meterTimer = process->host->NewTimer(service, 1, OnMeterTimer, process);
    if (process->meterTimer) process->host->StartTimer(process->meterTimer, kMeterIntervalMs);
}

static int IsReadyToStart(void* handle) {
    return ((Process*)handle)->meterTimer != NULL;
}

static void StopUpdateThread(void* handle) {
    Process* process = handle;
    /* Also reached when the timer could not be created, as the host stops a plug-in that was not
       ready; DeleteTimer accepts null. */
    process->host->DeleteTimer(process->meterTimer);
}

/* ---- Metadata ---- */

static void SetMetadata(void* process, const char* key, const char* value) {
    /* Presence decides, not content: even an empty string mutes, and a null value lifts the mute.
       Other keys are ignored. */
    if (strcmp(key, "mute") == 0) ((Process*)process)->muted = value != NULL;
}

static void SetMetadataMulti(void* process, const char** pairs) {
    /* A null key ends the list. A null value does not, since it stands in second place and clears
       its key. */
    for (; *pairs; pairs += 2) SetMetadata(process, pairs[0], pairs[1]);
}

static const char** GetMetadataInfos(void* process) {
    /* Key and description in turn, ended by null. The array is static, so FreeMetadataInfos has
       nothing to release. */
    static const char* infos[] = {"mute", "Silence while set", NULL};
    (void)process;
    return infos;
}

static void FreeMetadataInfos(void* process, const char** infos) {
    (void)process, (void)infos;
}

/* ---- JSON. The host writes requests without white space; a larger plug-in would use a parser. ---- */

static void* NewClient(void* process) {
    Client* client = malloc(sizeof *client);
    /* The meter is never negative, so -1 differs from it and the first TakeNews of a client
       reports the current values. */
    if (client) *client = (Client){process, -1, -1};
    return client;
}

static bool StartsWith(const char* text, const char* start) {
    return strncmp(text, start, strlen(start)) == 0;
}

static const char* Set(Client* client, const char* request) {
    /* Stays -1 when the request does not match the pattern, so that one range check rejects both
       malformed and out-of-range gains. The width in %6d keeps a long row of digits from
       overflowing the int. */
    int percent = -1;
    sscanf(request, "{\"set\":{\"preset\":{\"amp\":{\"gain\":%6d", &percent);
    if (percent < 0 || percent > kMaxPercent) return "{\"ERROR\":{\"command\":\"set\",\"message\":\"bad gain\"}}";
    /* Recording the value as told spares this client a change message for its own request; the
       other clients still see a difference in TakeNews. */
    client->process->percent = client->toldPercent = percent;
    return "{\"OK\":{\"command\":\"set\"}}";
}

/* True when there is something that the client has not been told; from now on it has. */
static bool TakeNews(Client* client) {
    const Client before = *client;
    client->toldPercent = client->process->percent;
    client->toldMeter = client->process->meter;
    return client->toldPercent != before.toldPercent || client->toldMeter != before.toldMeter;
}

static void WriteValues(char* answer, const char* command, const Process* process) {
    snprintf(answer, kTextSize, "{\"%s\":{\"preset\":{\"amp\":{\"gain\":%d}},\"vu\":{\"amp\":{\"peak\":%d}}}}", command,
             process->percent, process->meter);
}

/* Each answer is a heap block that the host hands back to FreeJsonAnswer, which is why even fixed
   texts are copied. A request that is not set, get or _info is taken as a question for news. */
static const char* ProcessJson(void* handle, const char* request, uint32_t* changed) {
    Client* client = handle;
    char* answer = malloc(kTextSize);
    if (!answer) return NULL;
    *changed = StartsWith(request, "{\"set\"");

    /* The closing quote belongs to the prefix, so that a longer name such as "settings" does not
       match. */
    if (StartsWith(request, "{\"set\"")) {
        strcpy(answer, Set(client, request));
    } else if (StartsWith(request, "{\"get\"")) {
        WriteValues(answer, "get", client->process);
    } else if (StartsWith(request, "{\"_info\"")) {
        strcpy(answer, "{\"_info\":{\"product\":\"Gain\"}}");
    } else if (TakeNews(client)) {
        WriteValues(answer, "change", client->process);
    } else {
        strcpy(answer, "{\"change\":null}");
    }
    return answer;
}

static void FreeJsonAnswer(const char* answer) {
    free((char*)answer);
}

/* ---- The table ---- */

static PluginFunctionTable table = {
    .version = PLUGIN_TABLE_VERSION,
    .insert_points = PLUGIN_INSERTPOS_OUTPUT,
    .modes = PLUGIN_MODE_LIVE | PLUGIN_MODE_FILE,
    .name = "Gain",
    .version_text = "1.0",
    .frames = 64,
    .channels = 2,
    .inputs = 1,
    .outputs = 1,
    .sample_rate = 48000,
    .StaticInit = StaticInit,
    .StaticExit = StaticExit,
    .CanHost = CanHost,
    .SetLoggerCallback = SetLoggerCallback,
    .SetLogSeverity = SetLogSeverity,
    .NewParameters = NewParameters,
    .FreeParameters = free,
    .SetParameter = SetParameter,
    .InitProcess2 = InitProcess2,
    .TerminateProcess = TerminateProcess,
    .ExitProcess = free,
    .SetMetadata = SetMetadata,
    .GetMetadataInfos = GetMetadataInfos,
    .FreeMetadataInfos = FreeMetadataInfos,
    .StartUpdateThread = StartUpdateThread,
    .StopUpdateThread = StopUpdateThread,
    .ProcessInsert = ProcessInsert,
    .NewClient = NewClient,
    .DeleteClient = free,
    .ProcessJson = ProcessJson,
    .FreeJsonAnswer = FreeJsonAnswer,
    .LoadState = LoadState,
    .SaveState = SaveState,
    .GetVarsXml = GetVarsXml,
    .IsReadyToStart = IsReadyToStart,
    .InitProcess3 = InitProcess3,
    .GetPossibleChunkSizeInFrames = GetPossibleChunkSizeInFrames,
    .SetPresetManager = SetPresetManager,
    .SetMetadataMulti = SetMetadataMulti,
    .IsActive = IsActive,
};

/* Exported for the tests, which alter the table before an instance loads the library. */
VANTIK_API PluginFunctionTable* gainPluginTable = &table;

/* Reads the exported pointer on each call, so the host gets whatever table a test has put there,
   or null. */
const PluginFunctionTable* TARVEX_Plugin_Init(void) {
    return gainPluginTable;
}
