// Function types of the mirtavo64 exports that the demo binds at run time. The demo never
// links against the library, so these mirror include/mirtavo64.h by hand: a text is
// NUL-terminated UTF-8, a number is unsigned 32-bit, returned texts go back to FreeString.
#ifndef MIRTAVO_DLL_HEADER_H
#define MIRTAVO_DLL_HEADER_H

#include <cstdint>

extern "C" {
typedef std::uint32_t (*TToTextFile)(const char* Infile, const char* Outfile);
typedef char* (*TToString)(const char* Infile);
typedef std::uint32_t (*THttpToTextFile)(const char* Url, const char* FileExt, const char* Outfile,
                                         std::uint32_t Timeout, const char* HttpParams);
typedef char* (*THttpToString)(const char* Url, const char* FileExt, std::uint32_t Timeout,
                               const char* HttpParams);
typedef void (*TFreeString)(char* P);
typedef char* (*TLastError)();
}

#endif
