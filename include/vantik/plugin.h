/** Vantik, a broadcast audio processor: the interface for plug-ins.
 *
 *  A plug-in is a shared library that exports TARVEX_Plugin_Init and links against nothing of Vantik's. It gives a
 *  table of its functions and gets a table of the host's. Both layouts are fixed, for 64-bit targets.
 *
 *  The host takes no lock around a call, so a plug-in guards what its threads share. No function may throw. Texts are
 *  UTF-8 and end with a zero; those the host passes are valid during the call, and a null text counts as empty. */
#ifndef VANTIK_PLUGIN_H
#define VANTIK_PLUGIN_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "vantik.h"

#ifdef __cplusplus
extern "C" {
#endif

struct sockaddr;

/* ---- What the host offers ---- */

typedef struct vantik_EventService vantik_EventService; /**< the event loop of one instance's update thread */
typedef struct vantik_Timer vantik_Timer;
typedef struct vantik_Notifier vantik_Notifier;
typedef struct vantik_Watch vantik_Watch;
typedef struct vantik_FileReader vantik_FileReader;
typedef struct vantik_Listener vantik_Listener;
typedef struct vantik_Connection vantik_Connection;

/** A watch reports VANTIK_FILE_CREATED, VANTIK_FILE_MODIFIED, VANTIK_FILE_REMOVED, or that it could not start. */
enum { VANTIK_WATCH_FAILED = 4 };

enum { VANTIK_LISTEN_IPV4 = 1, VANTIK_LISTEN_IPV6 = 2, VANTIK_LISTEN_LOOPBACK = 4 };
enum { VANTIK_TCP_RAW = 0, VANTIK_TCP_LINES = 1 };

enum {
    VANTIK_TCP_CONNECTED = 0,
    VANTIK_TCP_ENDED = 1,
    VANTIK_TCP_MESSAGE = 2, /**< with one line, or with the bytes that have arrived */
    VANTIK_TCP_DRAINED = 3, /**< all that was queued has been sent */
    VANTIK_TCP_TIMEOUT = 4,
    VANTIK_TCP_ERROR = 5,   /**< with the system's text */
    VANTIK_TCP_REJECTED = 6 /**< a listener's accept callback said no */
};

/* Callbacks run on the update thread. `user` is the pointer given with them; the other pointers are valid during the
 * call, and what comes with a `length` need not end with a zero. */
typedef void (*vantik_EventCallback)(void* user);
/** `path` is relative to the watched directory. */
typedef void (*vantik_WatchCallback)(void* user, int event, char* path);
/** The whole content and a null `error`, or no content and the reason. */
typedef void (*vantik_ReadCallback)(void* user, bool ok, const char* data, size_t length, const char* error);
/** True takes over the socket; false has it closed and reported as VANTIK_TCP_REJECTED. */
typedef bool (*vantik_AcceptCallback)(void* user, int socket, struct sockaddr* peer, int peerLength);
/** `kind` is VANTIK_TCP_ERROR, with the system's error number in `code`, or VANTIK_TCP_REJECTED. May be null. */
typedef void (*vantik_ListenErrorCallback)(void* user, int kind, int code, const char* text, size_t length);
typedef void (*vantik_ConnectionCallback)(void* user, int event, const char* data, size_t length);

/** The host's description and its event services: one constant record, valid for the life of the process.
 *
 *  What a New function returns is the plug-in's, to be deleted in StopUpdateThread or, at the latest, in ExitProcess;
 *  it is null on failure. Delete functions ignore null, all others need a valid object. Texts and data are copied.
 *  Thread: the update thread, unless another is named. */
typedef struct vantik_HostServices {
    uint32_t size;     /**< of this record, in bytes */
    uint32_t revision; /**< of this record */
    const char* product_name;
    uint32_t version; /**< major << 24 | minor << 16 | patch */
    uint32_t reserved1;
    const char* version_text;
    uint32_t frames; /**< the default frames per chunk; an instance's own number goes to InitProcess3 */
    uint32_t channels;
    uint32_t inputs;
    uint32_t outputs;
    uint64_t sample_rate; /**< Hz */

    /** Keeps the loop running until the matching Release. A reference taken in StartUpdateThread holds back the start,
     *  one taken in StopUpdateThread the end. An `exitCode` of 254 or more cancels the start. Thread: any. */
    void (*AddRef)(vantik_EventService* service);
    void (*Release)(vantik_EventService* service, int exitCode);

    /** A timer calls back once for each start, or at every interval when `persistent` is not 0. */
    vantik_Timer* (*NewTimer)(vantik_EventService* service, int persistent, vantik_EventCallback callback, void* user);
    void (*DeleteTimer)(vantik_Timer* timer);
    /** On a pending timer the time starts again. */
    void (*StartTimer)(vantik_Timer* timer, int milliseconds);
    bool (*IsTimerPending)(vantik_Timer* timer);
    void (*CancelTimer)(vantik_Timer* timer);

    vantik_Notifier* (*NewNotifier)(vantik_EventService* service, vantik_EventCallback callback, void* user);
    void (*DeleteNotifier)(vantik_Notifier* notifier);
    /** Asks for the callback; requests made before it starts are served by one call. Thread: any, for both. */
    void (*Notify)(vantik_Notifier* notifier);
    bool (*IsNotifierPending)(vantik_Notifier* notifier);

    void* reserved2[4];

    /** Reports changes below a directory, its sub-directories included. */
    vantik_Watch* (*NewWatch)(vantik_EventService* service, const char* path, vantik_WatchCallback callback,
                              void* user);
    void (*DeleteWatch)(vantik_Watch* watch);
    /** NewWatch that leaves out the sub-directories when `recursive` is 0. */
    vantik_Watch* (*NewWatch2)(vantik_EventService* service, const char* path, int recursive,
                               vantik_WatchCallback callback, void* user);

    vantik_FileReader* (*NewFileReader)(vantik_EventService* service);
    /** A read that is under way still calls back. */
    void (*DeleteFileReader)(vantik_FileReader* reader);
    /** Reads a file or a FIFO to its end and calls back once: before it returns when the path cannot be opened. */
    void (*Read)(vantik_FileReader* reader, const char* path, vantik_ReadCallback callback, void* user);
    /** The texts are only kept. */
    void (*SetReaderTexts)(vantik_FileReader* reader, const char* first, const char* second);

    vantik_Listener* (*NewListener)(vantik_EventService* service);
    void (*DeleteListener)(vantik_Listener* listener);
    bool (*IsListening)(vantik_Listener* listener);
    /** False when it listens already or the address cannot be bound. */
    bool (*Listen)(vantik_Listener* listener, const struct sockaddr* address, int addressLength,
                   vantik_AcceptCallback onAccept, vantik_ListenErrorCallback onError, void* user);
    void (*CloseListener)(vantik_Listener* listener);

    vantik_Connection* (*NewConnection)(vantik_EventService* service);
    void (*DeleteConnection)(vantik_Connection* connection);
    bool (*IsConnectionOpen)(vantik_Connection* connection);
    /** Takes over an accepted socket. `mode` is VANTIK_TCP_RAW or VANTIK_TCP_LINES. */
    void (*StartConnection)(vantik_Connection* connection, int socket, int mode, vantik_ConnectionCallback callback,
                            void* user);
    /** Queues the bytes, with a line feed after them in line mode. */
    void (*Send)(vantik_Connection* connection, const char* data, size_t length);
    /** Closes at once and without an event; what is still queued is dropped. */
    void (*CloseConnection)(vantik_Connection* connection);

    void* reserved3;

    /** Listens on every one of the numeric `addresses`, a list ended by null, or on none. Without addresses it takes
     *  all those that the VANTIK_LISTEN `flags` allow. `port` is in host byte order. */
    bool (*ListenOn)(vantik_Listener* listener, int port, int flags, const char** addresses,
                     vantik_AcceptCallback onAccept, vantik_ListenErrorCallback onError, void* user);

    void* reserved4;
} vantik_HostServices;

/* ---- What a plug-in offers ---- */

/** The places in the chain where a plug-in can run. */
enum {
    PLUGIN_INSERTPOS_BEFOREINPUT = 1,  /**< before the input stage */
    PLUGIN_INSERTPOS_INPUT = 2,        /**< after it */
    PLUGIN_INSERTPOS_BEFORECLIP = 4,   /**< before the bass clipper, with the signal lowered by 20 dB for the call */
    PLUGIN_INSERTPOS_BEFOREOUTPUT = 8, /**< before the bypass switch */
    PLUGIN_INSERTPOS_OUTPUT = 16       /**< after loudness control, before the diversity delay */
};

enum { PLUGIN_MODE_LIVE = 1, PLUGIN_MODE_FILE = 2 };

/** The newest version of the table. */
enum { PLUGIN_TABLE_VERSION = 4 };

/** Writes to the host's log with a VANTIK_LOG severity; VANTIK_LOG_DEBUG is dropped. Thread: any; it takes a lock. */
typedef void (*vantik_PluginLogCallback)(uint32_t severity, const char* message);

/** A plug-in's description and functions. The host reads only what `version` covers, and refuses a table that lacks
 *  one of those functions unless it is called optional. `parameters`, `process` and `client` are the plug-in's own.
 *  Thread: the one that creates or ends the instance, unless another is named. */
typedef struct PluginFunctionTable {
    uint32_t reserved1;
    uint8_t version;       /**< of this table, 1 to PLUGIN_TABLE_VERSION */
    uint8_t insert_points; /**< PLUGIN_INSERTPOS bits */
    uint16_t modes;        /**< PLUGIN_MODE bits */
    const char* name;      /**< for the log; an instance knows the plug-in by the name that its host gave */
    const void* reserved2;
    const char* version_text;
    uint32_t frames;      /**< version 1: the one number of frames per chunk that it can process */
    uint32_t channels;    /**< of each port */
    uint32_t inputs;      /**< ports, with two channels in all */
    uint32_t outputs;     /**< likewise, or 0 for a plug-in that only listens */
    uint32_t sample_rate; /**< must be 48000 */
    uint32_t reserved3;

    /** Once for each path that the library is loaded by: after loading, where false refuses it, and when the process
     *  exits, before the static objects that existed at the end of StaticInit are destroyed. */
    bool (*StaticInit)(void);
    void (*StaticExit)(void);

    /** Asked for each instance; false refuses it. */
    bool (*CanHost)(const vantik_HostServices* host);

    /** Both come before StaticInit. `severity` is the most verbose one that the host writes at that time. */
    void (*SetLoggerCallback)(vantik_PluginLogCallback callback);
    void (*SetLogSeverity)(uint32_t severity);

    /** A set gets all start-up parameters that have a value, secrets included, except TARVEX_PLUGINS. It is freed just
     *  before ExitProcess. */
    void* (*NewParameters)(void);
    void (*FreeParameters)(void* parameters);
    void (*SetParameter)(void* parameters, const char* key, const char* value);

    const void* reserved4[2];

    /** Version 1 only: InitProcess3 for chunks of `frames`. */
    void* (*InitProcess2)(const vantik_HostServices* host, const char* storagePath, void* parameters);

    /** Asks the process to finish its work; it is still used afterwards. Negative on failure. */
    int (*TerminateProcess)(void* process);
    void (*ExitProcess)(void* process);

    /** A null value removes the key. Thread: any, for all metadata functions. */
    void (*SetMetadata)(void* process, const char* key, const char* value);

    /** The keys it understands, each followed by a description and all ended by null; or null for none. */
    const char** (*GetMetadataInfos)(void* process);
    void (*FreeMetadataInfos)(void* process, const char** infos);

    /** Before and after the loop. `service` is valid until ExitProcess. Thread: the update thread. */
    void (*StartUpdateThread)(void* process, vantik_EventService* service);
    void (*StopUpdateThread)(void* process);

    const void* reserved5;

    /** Processes one chunk of interleaved stereo at one insert point. `in` and `out` are the same buffer, on a 64-byte
     *  boundary. Thread: the audio thread; it must neither allocate nor wait. */
    void (*ProcessInsert)(void* process, float* in, float* out, uint32_t insertPoint);

    /** Optional: the frames by which it delays the signal. vantik_GetEstimatedDelay adds them, active or not, unless
     *  `outputs` is 0. A plug-in without a delay may leave this null, but must put nothing else here. Thread: any. */
    uint32_t (*GetLatency)(void* process);

    /** A client stands for one client of the instance and remembers what `change` has told it.
     *  Thread: the update thread; DeleteClient also whichever thread deletes the instance's client. */
    void* (*NewClient)(void* process);
    void (*DeleteClient)(void* client);

    /** Answers `get`, `change`, `set` and `_info`; the host does not read `changed`. Thread: the update thread. */
    const char* (*ProcessJson)(void* client, const char* request, uint32_t* changed);
    void (*FreeJsonAnswer)(const char* answer);

    /** LoadState comes once, after creation. SaveState comes with each save of the instance, on the update thread while
     *  that runs. False on failure. */
    bool (*LoadState)(void* process);
    bool (*SaveState)(void* process);

    /** The XML description of its parameters, meters and screens. It stays the plug-in's. */
    const char* (*GetVarsXml)(void);

    /** Not 0 when it is ready. Optional, but the update thread does not start without. Thread: the update thread. */
    int (*IsReadyToStart)(void* process);

    /* From version 2 */

    /** Creates its part of one instance; null on failure. `storagePath` is a directory of its own, or empty.
     *  `parameters` is null when there was nothing to put in a set. */
    void* (*InitProcess3)(const vantik_HostServices* host, const char* storagePath, void* parameters, uint32_t frames);

    /** The numbers of frames per chunk that it can process, ended by 0. The list stays the plug-in's. */
    const uint32_t* (*GetPossibleChunkSizeInFrames)(void);

    const void* reserved6;

    /** Called before creation with what the host gave to vantik_SetPresetManager; there is no storage path then. */
    void (*SetPresetManager)(void* parameters, const char* pluginName, vantik_StorageRead read,
                             vantik_StorageReserved reserved, vantik_StorageWrite write, vantik_StorageExists exists,
                             vantik_StorageList list, vantik_StorageFreeList freeList, vantik_StorageRemove remove,
                             vantik_StorageRename rename, uint32_t readOnly, void* user);

    /* From version 3 */

    /** Keys and values in turn, ended by a null key. A null value removes its key. */
    void (*SetMetadataMulti)(void* process, const char** pairs);

    /* From version 4 */

    /** Above 0 while its output is to replace the signal; earlier versions always are active.
     *  Thread: the audio thread after each chunk, and any before the first. */
    int (*IsActive)(void* process);
} PluginFunctionTable;

/** The plug-in's one export. The table stays valid and unchanged until StaticExit; null refuses to load. */
VANTIK_API const PluginFunctionTable* TARVEX_Plugin_Init(void);

/* ---- The layouts. A compiler that disagrees reports an array of negative size. ---- */

#define VANTIK_ASSERT(name, condition) typedef char vantik_assert_##name[(condition) ? 1 : -1]
#define VANTIK_HOST_AT(offset, member) VANTIK_ASSERT(host_##member, offsetof(vantik_HostServices, member) == (offset))
#define VANTIK_TABLE_AT(offset, member) VANTIK_ASSERT(table_##member, offsetof(PluginFunctionTable, member) == (offset))

VANTIK_ASSERT(host, sizeof(vantik_HostServices) == 344);
VANTIK_HOST_AT(0, size);
VANTIK_HOST_AT(4, revision);
VANTIK_HOST_AT(8, product_name);
VANTIK_HOST_AT(16, version);
VANTIK_HOST_AT(24, version_text);
VANTIK_HOST_AT(32, frames);
VANTIK_HOST_AT(36, channels);
VANTIK_HOST_AT(40, inputs);
VANTIK_HOST_AT(44, outputs);
VANTIK_HOST_AT(48, sample_rate);
VANTIK_HOST_AT(56, AddRef);
VANTIK_HOST_AT(64, Release);
VANTIK_HOST_AT(72, NewTimer);
VANTIK_HOST_AT(80, DeleteTimer);
VANTIK_HOST_AT(88, StartTimer);
VANTIK_HOST_AT(96, IsTimerPending);
VANTIK_HOST_AT(104, CancelTimer);
VANTIK_HOST_AT(112, NewNotifier);
VANTIK_HOST_AT(120, DeleteNotifier);
VANTIK_HOST_AT(128, Notify);
VANTIK_HOST_AT(136, IsNotifierPending);
VANTIK_HOST_AT(176, NewWatch);
VANTIK_HOST_AT(184, DeleteWatch);
VANTIK_HOST_AT(192, NewWatch2);
VANTIK_HOST_AT(200, NewFileReader);
VANTIK_HOST_AT(208, DeleteFileReader);
VANTIK_HOST_AT(216, Read);
VANTIK_HOST_AT(224, SetReaderTexts);
VANTIK_HOST_AT(232, NewListener);
VANTIK_HOST_AT(240, DeleteListener);
VANTIK_HOST_AT(248, IsListening);
VANTIK_HOST_AT(256, Listen);
VANTIK_HOST_AT(264, CloseListener);
VANTIK_HOST_AT(272, NewConnection);
VANTIK_HOST_AT(280, DeleteConnection);
VANTIK_HOST_AT(288, IsConnectionOpen);
VANTIK_HOST_AT(296, StartConnection);
VANTIK_HOST_AT(304, Send);
VANTIK_HOST_AT(312, CloseConnection);
VANTIK_HOST_AT(328, ListenOn);

VANTIK_ASSERT(table, sizeof(PluginFunctionTable) == 336);
VANTIK_TABLE_AT(4, version);
VANTIK_TABLE_AT(5, insert_points);
VANTIK_TABLE_AT(6, modes);
VANTIK_TABLE_AT(8, name);
VANTIK_TABLE_AT(24, version_text);
VANTIK_TABLE_AT(32, frames);
VANTIK_TABLE_AT(36, channels);
VANTIK_TABLE_AT(40, inputs);
VANTIK_TABLE_AT(44, outputs);
VANTIK_TABLE_AT(48, sample_rate);
VANTIK_TABLE_AT(56, StaticInit);
VANTIK_TABLE_AT(64, StaticExit);
VANTIK_TABLE_AT(72, CanHost);
VANTIK_TABLE_AT(80, SetLoggerCallback);
VANTIK_TABLE_AT(88, SetLogSeverity);
VANTIK_TABLE_AT(96, NewParameters);
VANTIK_TABLE_AT(104, FreeParameters);
VANTIK_TABLE_AT(112, SetParameter);
VANTIK_TABLE_AT(136, InitProcess2);
VANTIK_TABLE_AT(144, TerminateProcess);
VANTIK_TABLE_AT(152, ExitProcess);
VANTIK_TABLE_AT(160, SetMetadata);
VANTIK_TABLE_AT(168, GetMetadataInfos);
VANTIK_TABLE_AT(176, FreeMetadataInfos);
VANTIK_TABLE_AT(184, StartUpdateThread);
VANTIK_TABLE_AT(192, StopUpdateThread);
VANTIK_TABLE_AT(208, ProcessInsert);
VANTIK_TABLE_AT(216, GetLatency);
VANTIK_TABLE_AT(224, NewClient);
VANTIK_TABLE_AT(232, DeleteClient);
VANTIK_TABLE_AT(240, ProcessJson);
VANTIK_TABLE_AT(248, FreeJsonAnswer);
VANTIK_TABLE_AT(256, LoadState);
VANTIK_TABLE_AT(264, SaveState);
VANTIK_TABLE_AT(272, GetVarsXml);
VANTIK_TABLE_AT(280, IsReadyToStart);
VANTIK_TABLE_AT(288, InitProcess3);
VANTIK_TABLE_AT(296, GetPossibleChunkSizeInFrames);
VANTIK_TABLE_AT(312, SetPresetManager);
VANTIK_TABLE_AT(320, SetMetadataMulti);
VANTIK_TABLE_AT(328, IsActive);

#undef VANTIK_TABLE_AT
#undef VANTIK_HOST_AT
#undef VANTIK_ASSERT

#ifdef __cplusplus
}
#endif

#endif
