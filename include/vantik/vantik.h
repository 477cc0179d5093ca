/** Vantik, a broadcast audio processor: the interface for hosts.
 *
 *  A host creates an instance, lends it one thread for control work (the update thread) and feeds it stereo audio at
 *  48000 Hz from another (the audio thread). Samples are floats with full scale 1.0 unless a format is named.
 *
 *  No function throws, exits or installs a signal handler. Given a null handle, a function logs an error and returns
 *  the failure value stated for it. Any thread may call a function whose comment names none. Texts are UTF-8 and end
 *  with a zero; the library copies those it is given. */
#ifndef VANTIK_VANTIK_H
#define VANTIK_VANTIK_H

#include <stdint.h>

#define VANTIK_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vantik_Parameters vantik_Parameters; /**< start-up parameters */
typedef struct vantik_Process vantik_Process;       /**< one processing instance */
typedef struct vantik_Client vantik_Client;         /**< one JSON client of an instance */

/* ---- Fixed properties. These never fail, and what they return is not to be freed. ---- */

/** Marks the version for tools that search a binary for it. */
VANTIK_API extern const char* const vantik_VERSION_IDENTIFIER;

typedef struct vantik_ProcessInfo {
    uint32_t size; /**< of this record, in bytes */
    uint32_t reserved;
    const char* product_name;
    const char* function_prefix; /**< of all other exported functions */
    const char* short_name;
    const char* version_text;
} vantik_ProcessInfo;

/** Tells a host that has opened a library which product it is. */
VANTIK_API const vantik_ProcessInfo* TARVEX_GetProcessInfo(void);

VANTIK_API const char* vantik_GetVersion(void);
VANTIK_API uint32_t vantik_GetSampleRate(void);
VANTIK_API uint32_t vantik_GetChannelCount(void);
VANTIK_API uint32_t vantik_GetAudioInputCount(void);
VANTIK_API uint32_t vantik_GetAudioOutputCount(void);

/** The frames per chunk of an instance that asks for no other number. */
VANTIK_API uint32_t vantik_GetChunkSizeInFrames(void);

/** The allowed numbers of frames per chunk, ascending and ended by 0. */
VANTIK_API const uint32_t* vantik_GetPossibleChunkSizeInFrames(void);

/* ---- Logging. One logger serves the whole process. ---- */

enum {
    VANTIK_LOG_NONE,
    VANTIK_LOG_FATAL,
    VANTIK_LOG_ERROR,
    VANTIK_LOG_WARN,
    VANTIK_LOG_INFO,
    VANTIK_LOG_VERB,
    VANTIK_LOG_VERB2,
    VANTIK_LOG_VERB3,
    VANTIK_LOG_VERB4,
    VANTIK_LOG_VERB5,
    VANTIK_LOG_DEBUG
};

/** Runs on the thread that logs, one call at a time, and must not call the library. `text` begins with the instance's
 *  LOG_HEADER and is valid during the call. It is one line: control characters in it are written escaped, as "\n"
 *  or "\u001b", since it may quote what a visitor sent. */
typedef void (*vantik_LoggerCallback)(int severity, const char* text);

/** Sends all messages to the callback in place of standard error; null brings standard error back.
 *  Once this returns, the former callback is not called again. */
VANTIK_API void vantik_SetLoggerCallback(vantik_LoggerCallback callback);

/** Sets the most verbose severity that is written; VANTIK_LOG_INFO at first. */
VANTIK_API void vantik_SetLogSeverity(int severity);

/* ---- Start-up parameters. Instances and servers copy the set, so it can be freed once they exist. ---- */

/** A set with the default keys, each taken from the environment where that has it. Null when out of memory. */
VANTIK_API vantik_Parameters* vantik_NewParameters(void);

/** Null is ignored. */
VANTIK_API void vantik_FreeParameters(vantik_Parameters* parameters);

/** A call with a null argument is ignored. */
VANTIK_API void vantik_SetParameter(vantik_Parameters* parameters, const char* key, const char* value);

/** A copy of the value, empty when the key is absent; free it with vantik_FreeParameterValue.
 *  Null when an argument is null. */
VANTIK_API char* vantik_GetParameter(vantik_Parameters* parameters, const char* key);

/** Null is ignored. */
VANTIK_API void vantik_FreeParameterValue(char* value);

/* ---- Storage kept by the host. Names carry no directory; `user` is the pointer given at registration. ---- */

/** The whole content, or null when it cannot be read. It stays the host's and is copied at once. */
typedef const char* (*vantik_StorageRead)(const char* name, void* user);
/** Reserved: only handed on to plug-ins, and may be null. */
typedef void (*vantik_StorageReserved)(const char* content, void* user);
/** Creates or replaces the file. A negative result fails the save. */
typedef int (*vantik_StorageWrite)(const char* name, const char* content, void* user);
/** 0 when the file exists. */
typedef int (*vantik_StorageExists)(const char* name, void* user);
/** The names of all files, ended by null. The array is handed back to vantik_StorageFreeList. */
typedef char** (*vantik_StorageList)(void* user);
typedef void (*vantik_StorageFreeList)(char** list, void* user);
/** 0 on success. */
typedef int (*vantik_StorageRemove)(const char* name, void* user);
/** Replaces `to` when it exists. 0 on success. */
typedef int (*vantik_StorageRename)(const char* from, const char* to, void* user);

/** Makes instances created from this set keep their files through the callbacks, in place of a directory. They are
 *  called on the update thread and on the threads that create and end the instance, and must stay callable until it
 *  has ended. A null callback fails what it stands for.
 *  Thread: any, but not while an instance is being created from the set. */
VANTIK_API void vantik_SetPresetManager(vantik_Parameters* parameters, vantik_StorageRead read,
                                        vantik_StorageReserved reserved, vantik_StorageWrite write,
                                        vantik_StorageExists exists, vantik_StorageList list,
                                        vantik_StorageFreeList freeList, vantik_StorageRemove remove,
                                        vantik_StorageRename rename, int readOnly, void* user);

enum { VANTIK_FILE_CREATED = 1, VANTIK_FILE_MODIFIED = 2, VANTIK_FILE_REMOVED = 3 };

/** Tells an instance that a file in the host's storage was changed by someone else, and waits until it has followed
 *  (at most 5 s for it to begin). Without host storage or a running update thread nothing happens.
 *  Thread: any but the audio thread and the update thread. */
VANTIK_API void vantik_PresetManager_InformChange(vantik_Process* process, const char* name, uint32_t change);

/* ---- Instances ---- */

/** Creates an instance and loads its state; end it with vantik_ExitProcess. It can process audio at once.
 *  `storagePath` is the directory of its presets, state and accounts; with null or "" nothing outlives the instance.
 *  `framesPerChunk` is one of vantik_GetPossibleChunkSizeInFrames, or 0 for the default.
 *  Null on failure, with the reason in the log. */
VANTIK_API vantik_Process* vantik_InitProcess3(const char* storagePath, vantik_Parameters* parameters,
                                               uint32_t framesPerChunk);

/** vantik_InitProcess3 with the default chunk. */
VANTIK_API vantik_Process* vantik_InitProcess2(const char* storagePath, vantik_Parameters* parameters);

/** vantik_InitProcess3 with the default parameters and the default chunk. */
VANTIK_API vantik_Process* vantik_InitProcess(const char* storagePath);

/** Asks the plug-ins to finish their work; the instance stays usable. Returns 0, the first negative result of a
 *  plug-in, or -1 without an instance.
 *  Thread: any but the update thread, and not during vantik_ExitProcess. */
VANTIK_API int vantik_TerminateProcess(vantik_Process* process);

/** Saves the state, stops the update thread and frees the instance. Stop its web servers and delete its clients
 *  first. A busy update thread gets 5 s to begin the save and then 3 s to stop; should it not stop, that is logged
 *  and the instance stays allocated.
 *  Thread: any but the update thread, while no other call on the instance runs but vantik_StartUpdateThread. */
VANTIK_API void vantik_ExitProcess(vantik_Process* process);

/** The instance's frames per chunk; 0 without an instance. */
VANTIK_API uint32_t vantik_GetProcessChunkFrames(vantik_Process* process);

/** The delay from input to output with the present settings, plug-ins included, in frames; 0 without an instance.
 *  Thread: any but the audio thread. */
VANTIK_API uint32_t vantik_GetEstimatedDelay(vantik_Process* process);

/* ---- The update thread, which runs JSON commands, saves files and follows changes in storage ---- */

/** Turns the calling thread into the update thread, and returns when that has stopped or could not start. Once for
 *  each instance. A `jsonPort` other than 0 serves JSON commands on that TCP port of every IPv4 interface, without
 *  any login. */
VANTIK_API void vantik_StartUpdateThread(vantik_Process* process, uint32_t jsonPort);

/** Waits until the update thread runs. Returns 0 when it does or has been stopped on request; -1 after the time-out,
 *  when it failed to start, or without an instance.
 *  Thread: any but the audio thread and the update thread. */
VANTIK_API int vantik_WaitUpdateThreadReady(vantik_Process* process, int milliseconds);

/** Asks the update thread to stop, without waiting for its end. Has no effect before vantik_StartUpdateThread.
 *  Thread: any but the audio thread and the update thread. */
VANTIK_API void vantik_StopUpdateThread(vantik_Process* process);

/* ---- Audio, a chunk at a time.
 *      Thread: the audio thread, that is one call at a time for each instance, the packet queue's included.
 *      These functions neither allocate, wait nor log, except to log a call they cannot carry out, such as one with a
 *      null instance or a buffer out of alignment. What they find wrong in the audio, such as a bad sample or a wrong
 *      audio rate, the update thread logs, once a second at most. ---- */

/** Processes one chunk of interleaved stereo. Both buffers start on a 64-byte boundary, else an error is logged and
 *  nothing is written. They may be the same; null stands for the instance's own buffer. */
VANTIK_API void vantik_ProcessAudio(vantik_Process* process, const float* in, float* out);

/** Processes one chunk held as two arrays each, left then right, at any alignment. With a null among them an error is
 *  logged and nothing is written. */
VANTIK_API void vantik_ProcessAudio_Planar(vantik_Process* process, const float* const* in, float* const* out);

/** The instance's own aligned buffers, with room for the largest chunk; null without an instance. */
VANTIK_API float* vantik_GetBufferIn(vantik_Process* process);
VANTIK_API float* vantik_GetBufferOut(vantik_Process* process);

/* ---- Audio in packets of any length and format, as interleaved stereo. Thread: the audio thread. ---- */

enum {
    VANTIK_FORMAT_S16_LE = 1,
    VANTIK_FORMAT_S16_BE,
    VANTIK_FORMAT_S24_LE, /**< packed in three bytes */
    VANTIK_FORMAT_S24_BE,
    VANTIK_FORMAT_S32_LE,
    VANTIK_FORMAT_S32_BE,
    VANTIK_FORMAT_F32_LE,
    VANTIK_FORMAT_F32_BE
};

/** The most frames that can wait in the output; 0 without an instance. */
VANTIK_API uint32_t vantik_GetMaxPacketFrame(vantik_Process* process);

/** Takes a packet and processes every chunk that it completes. Returns how many frames at its end were not taken
 *  because the output is full: offer them again after vantik_GetAudio. On any failure that is all of them. */
VANTIK_API uint32_t vantik_AddAudio(vantik_Process* process, const void* packet, uint32_t frames, int format);

/** Completes the last partial chunk with silence and processes it. Returns the frames of silence added: 0 when no
 *  frame was waiting, and also when the output has no room for the chunk, whose frames then keep waiting. */
VANTIK_API uint32_t vantik_AddPadAudio(vantik_Process* process);

/** The processed frames waiting in the output; 0 without an instance. */
VANTIK_API uint32_t vantik_GetOutputCount(vantik_Process* process);

/** Takes up to `maxFrames` processed frames and returns how many. On any failure it takes none. */
VANTIK_API uint32_t vantik_GetAudio(vantik_Process* process, void* packet, uint32_t maxFrames, int format);

/* ---- Formats and conversion, without an instance.
 *      Every float pointer starts on a 64-byte boundary. With a misaligned or null pointer or an unknown format, an
 *      error is logged and nothing is written. Conversion to integers truncates, saturates and turns NaN into 0. ----
 */

/** The format's name, such as "S16_LE", not to be freed; null for an unknown format. */
VANTIK_API const char* vantik_GetFormatName(int format);

/** The format of that exact name or alias, or 0. */
VANTIK_API int vantik_GetFormatFromName(const char* name);

/** The bytes of one sample; 0 for an unknown format. */
VANTIK_API uint32_t vantik_GetBytesFromFormat(int format);

/** These two count samples: a stereo frame is two. 16-bit full scale is 32767. */
VANTIK_API void vantik_AudioConvertFrom(const void* source, float* destination, uint32_t samples, int format);
VANTIK_API void vantik_AudioConvertTo(const float* source, void* destination, uint32_t samples, int format);

/** Mono is the mean of both channels; from mono, both channels are the same. */
VANTIK_API void vantik_StereoToMono(const float* stereo, float* mono, int frames);
VANTIK_API void vantik_MonoToStereo(const float* mono, float* stereo, int frames);
VANTIK_API void vantik_StereoToMono_Planar(const float* left, const float* right, float* mono, int frames);
VANTIK_API void vantik_MonoToStereo_Planar(const float* mono, float* left, float* right, int frames);

/** Between 12 mono floats and a live block: 12 stereo frames of 24-bit big-endian samples, 72 bytes. */
VANTIK_API void vantik_AudioMonoFromLiveStereo(const void* live, float* mono);
VANTIK_API void vantik_AudioMonoToLiveStereo(const float* mono, void* live);

/* ---- Metadata: texts such as the title on air, for the plug-ins, which get them on the calling thread.
 *      Thread: any but the audio thread. ---- */

/** The key "name.key" is for the plug-in of that name alone, and ".key" for none of them. Any other key goes to all,
 *  without what stands before its first dot. A null value removes the key, exactly as it is written, from all.
 *  A null key is ignored. */
VANTIK_API void vantik_SetMetadata(vantik_Process* process, const char* key, const char* value);

/** Sets several values at once. `pairs` holds keys and values in turn and ends with a null key; a null value removes
 *  its key, and of two pairs with one key the first holds. The key "name.key" is for the plug-in of that name alone;
 *  any other key goes to all as it is written. A null list is ignored. */
VANTIK_API void vantik_SetMetadataMulti(vantik_Process* process, const char* const* pairs);

/** The keys that the plug-ins understand, as "name.key", each followed by a description and all ended by null; free
 *  the list with vantik_FreeMetadataInfos. Null when there are none, and without an instance. */
VANTIK_API char** vantik_GetMetadataInfos(vantik_Process* process);

/** `process` is not used, and a null list is ignored. */
VANTIK_API void vantik_FreeMetadataInfos(vantik_Process* process, char** infos);

/* ---- JSON commands. Thread: any but the audio thread and the update thread. ---- */

/** A client remembers what it has been told, so that `change` answers only what is new to it.
 *  Delete it before its instance ends. Null without an instance. */
VANTIK_API vantik_Client* vantik_NewClient(vantik_Process* process);

/** No call with the client may be in progress. */
VANTIK_API void vantik_DeleteClient(vantik_Client* client);

/** Runs one JSON command and returns its answer; free it with vantik_FreeJsonAnswer.
 *  `changed`, unless null, gets 1 when there is now something for vantik_SaveState to save, else 0.
 *  The answer is {"ERROR":"Client dead"} while the update thread does not run, empty when that has not begun the
 *  command within 5 s, and null without a client or a request. */
VANTIK_API char* vantik_ProcessJson(vantik_Client* client, const char* request, uint32_t* changed);

/** Null is ignored. */
VANTIK_API void vantik_FreeJsonAnswer(char* answer);

/** Writes the state now. Returns 0; -1 when the update thread does not run, has not begun within 5 s or could not
 *  write; 1 without an instance. */
VANTIK_API int vantik_SaveState(vantik_Process* process);

/* ---- The web server. It runs on threads of its own and listens on every interface; there may be several.
 *      Thread: any but the audio thread and the update thread. ---- */

enum { VANTIK_WEBSERVER_HTTP = 1, VANTIK_WEBSERVER_HTTPS = 2 };

/** Serves the control surface of an instance, whose update thread should be running. A port of 0 leaves that side
 *  off. Returns the server's id, from 0 up, once its pages exist or after 3 s; -1 without an instance. A side that
 *  cannot start is logged and left out: ask vantik_Webserver_Status.
 *
 *  It reads these of the instance's parameters:
 *    SSL_CERTIFICATE_PATH, SSL_PRIVATE_PATH   PEM files for HTTPS; they may be replaced while it runs
 *    COOKIE_PATH, COOKIE_DOMAIN               attributes of the login cookie; "/" and none by default
 *    COOKIE_SECURE, COOKIE_SAMESITE           true or false; default, strict, lax or none
 *    COOKIE_SIGNING_KEY, COOKIE_ENCRYPTION_KEY, CSRF_SECRET
 *                                             long random texts; unless they are set, logins end with the server */
VANTIK_API int64_t vantik_Webserver(uint32_t httpPort, uint32_t httpsPort, vantik_Process* process);

/** The same for the instance behind a JSON port, which may run in another process and may come and go.
 *  The first takes the default parameters; for the second they may be null. */
VANTIK_API int64_t vantik_Webserver_tcp(uint32_t httpPort, uint32_t httpsPort, const char* host, uint32_t jsonPort);
VANTIK_API int64_t vantik_Webserver_tcp2(uint32_t httpPort, uint32_t httpsPort, const char* host, uint32_t jsonPort,
                                         vantik_Parameters* parameters);

/** Closes the ports, saves what was changed through the server and ends its threads. Returns 0 when that is done.
 *  Returns -1 for an unknown id, and when the time runs out: the id then stays valid for another call. */
VANTIK_API int vantik_Webserver_Stop(int64_t id, int32_t milliseconds);

/** The sides that listen, as a sum of VANTIK_WEBSERVER_HTTP and VANTIK_WEBSERVER_HTTPS; 0 for an unknown id. */
VANTIK_API int vantik_Webserver_Status(int64_t id);

/** Sets what the servers of vantik_Webserver answer at /apphealth; at first 200, plain text, "OK". */
VANTIK_API void vantik_Webserver_SetAppHealth(vantik_Process* process, int32_t status, const char* contentType,
                                              const char* body);

/** Fills each place that is not null; free the texts with vantik_Webserver_FreeString. */
VANTIK_API void vantik_Webserver_GetAppHealth(vantik_Process* process, int32_t* status, char** contentType,
                                              char** body);

/** Null is ignored. */
VANTIK_API void vantik_Webserver_FreeString(char* text);

#ifdef __cplusplus
}
#endif

#endif
