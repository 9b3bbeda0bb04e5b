/* mirtavo64: plain text out of office documents, PDF, HTML, mail, archives and more.
 *
 * Strings passed in are NUL-terminated UTF-8 and are read during the call only; a null
 * pointer reads as the empty text. Strings returned by ToString, HttpToString and Ver are
 * new allocations that belong to the caller until it hands them to FreeString. The string
 * returned by LastErr stays the library's: it is valid until the next LastErr that returns
 * a text, or until Unload.
 *
 * Result codes: 0 success, 1 reader failure or contained fault, 2 source missing,
 * 3 output not written, 4 source too large, 5 unsupported format, 6 reader without text
 * interface, 7 download failed, 8 nothing downloaded. Text-returning calls report a failure
 * in-band as "@ErrCode:" followed by the decimal code; LastErr then gives the message.
 *
 * Every call may come from any thread. Load and Unload must not overlap other calls.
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

MIRTAVO_API char* LastErr(void);
MIRTAVO_API void Load(const char* tempPath);
MIRTAVO_API char* Ver(void);
MIRTAVO_API uint32_t ToTextFile(const char* inputPath, const char* outputPath);
MIRTAVO_API char* ToString(const char* inputPath);
MIRTAVO_API char* HttpToString(const char* address, const char* ext, uint32_t timeoutMs,
                               const char* params);
MIRTAVO_API uint32_t HttpToTextFile(const char* address, const char* ext, const char* outputPath,
                                    uint32_t timeoutMs, const char* params);
MIRTAVO_API void FreeString(char* text);
MIRTAVO_API void AddTask(const char* inputPath, const char* outputPath);
MIRTAVO_API void AddHttpTask(const char* address, const char* ext, const char* outputPath,
                             uint32_t timeoutMs, const char* params);
MIRTAVO_API uint32_t AsyncMaxProcs(uint32_t workers);
MIRTAVO_API uint32_t AsyncStart(void);
MIRTAVO_API void AsyncStop(void);
MIRTAVO_API uint32_t AsyncState(void);
MIRTAVO_API void AsyncWait(void);
MIRTAVO_API void Unload(void);
MIRTAVO_API void LogTest(const char* logPath, const char* text);

#ifdef __cplusplus
}
#endif

#endif
