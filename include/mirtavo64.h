/* mirtavo64: plain text out of office documents, PDF, HTML, mail, archives and more.
 *
 * Strings passed in are NUL-terminated UTF-8 and are read during the call only; a null
 * pointer reads as the empty text. Strings returned by ToString, HttpToString and Ver are
 * new allocations that belong to the caller until it hands them to FreeString. The string
 * returned by LastErr stays the library's: it is valid until the same thread calls LastErr
 * again, or ends.
 *
 * Result codes: 0 success, 1 reader failure or contained fault, 2 source missing or not a
 * regular file (a folder, a device, a FIFO, a socket), 3 output not written, 4 source too
 * large, also when it grows past the limit while it is read, 5 unsupported format, 6 reader
 * without text interface, 7 download failed, 8 nothing downloaded. Text-returning calls report
 * a failure in-band as "@ErrCode:" followed by the decimal code; LastErr then gives the message.
 *
 * Every call may come from any thread. The last error is kept per thread: LastErr gives the
 * calling thread's own. Load and Unload must not overlap other calls.
 */
#ifndef MIRTAVO64_H
#define MIRTAVO64_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(MIRTAVO_BUILDING_LIBRARY)
#define MIRTAVO_API __attribute__((visibility("default")))
#else
#define MIRTAVO_API
#endif

/* The message of the calling thread's most recent failed call since Load (a later success
 * does not clear it), or null when it had none, before Load and after Unload. The string stays
 * the library's: do not free it. A batch runs on the library's own threads and keeps its
 * failures in its output files: after a batch, a host thread reads the message of its own last
 * failed call, as before the batch. */
MIRTAVO_API char* LastErr(void);
/* Call first. Reads "baseconfig.json" and "httpClientConfig.json" from the current folder,
 * sets the temporary folder (empty: the one in the settings) and creates it. */
MIRTAVO_API void Load(const char* tempPath);
/* The version text ("Ver:2.1.0" and three more lines). Free it with FreeString. */
MIRTAVO_API char* Ver(void);
/* Converts a local document and writes its text to outputPath (UTF-8 with a byte order mark).
 * Returns the result code. */
MIRTAVO_API uint32_t ToTextFile(const char* inputPath, const char* outputPath);
/* The text of a local document, or "@ErrCode:N" on failure. Free it with FreeString. Null
 * only when memory runs out for the returned string itself (the same for HttpToString). */
MIRTAVO_API char* ToString(const char* inputPath);
/* Downloads the address into the temporary folder and converts it like ToString. `ext` names
 * the format with its dot (".txt"; "txt" gives code 5; empty: taken from the address);
 * timeoutMs 0 means no limit; `params` is empty or a JSON object with "headers" and "cookies"
 * arrays, e.g. {"headers": [{"X-A": "1"}], "cookies": [{"name": "c", "value": "v"}]}; a text
 * that is not such an object is ignored, a header name that is not a token or a value with a
 * line break gives code 7. A final answer (after redirects) whose
 * status is outside 200-299 gives code 7 ("HTTP status N"); a body larger than the size limit
 * of the settings gives code 4 as soon as it is known, whatever the extension (".zip" too: only
 * ZIP archives on the local disk are exempt), and nothing of it stays on disk; a body stopped
 * part-way says "The file over NM out of system Max size(NM)!", N the limit in MiB. Free the
 * result with FreeString. */
MIRTAVO_API char* HttpToString(const char* address, const char* ext, uint32_t timeoutMs,
                               const char* params);
/* HttpToString's download, with the text written to outputPath. Returns the result code. */
MIRTAVO_API uint32_t HttpToTextFile(const char* address, const char* ext, const char* outputPath,
                                    uint32_t timeoutMs, const char* params);
/* Releases a string returned by ToString, HttpToString or Ver; null does nothing. */
MIRTAVO_API void FreeString(char* text);
/* Queues a local conversion for the batch; its output file receives the text, or
 * "@ErrCode:N, ErrMessage:message" on failure. */
MIRTAVO_API void AddTask(const char* inputPath, const char* outputPath);
/* Queues a conversion by address for the batch (arguments as HttpToTextFile). */
MIRTAVO_API void AddHttpTask(const char* address, const char* ext, const char* outputPath,
                             uint32_t timeoutMs, const char* params);
/* Sets how many tasks the next batch run converts at once (0 counts as 1); returns it. */
MIRTAVO_API uint32_t AsyncMaxProcs(uint32_t workers);
/* Starts a batch run in the background: 1 started, 3 the queue is empty, 4 a run is still
 * going on. */
MIRTAVO_API uint32_t AsyncStart(void);
/* Asks a run to stop: no further task starts; tasks left stay queued for the next start. */
MIRTAVO_API void AsyncStop(void);
/* The batch state: 0 loaded (no run yet), 1 running, 2 stop requested, 99 finished. */
MIRTAVO_API uint32_t AsyncState(void);
/* Returns once the batch state is no longer 1 (running). */
MIRTAVO_API void AsyncWait(void);
/* Stops and waits for a running batch, then drops the settings, the queue and every thread's
 * last error (a string LastErr handed out stays valid as said above). Load may be called
 * again afterwards. */
MIRTAVO_API void Unload(void);
/* Appends `text` to the file `logPath` ("log.txt" when empty); reports nothing. */
MIRTAVO_API void LogTest(const char* logPath, const char* text);

#ifdef __cplusplus
}
#endif

#endif
