// The table of libcurl entry points the HTTP client module (libmirtavo64-http.so) gives the
// library. The library compiles against libcurl's header for its types and constants but links
// none of it; the module links libcurl and initialises it when it is loaded.
#pragma once

#include <curl/curl.h>

#include <cstdint>

extern "C" {

struct MirtavoCurlTable {
  static constexpr uint32_t kAbiVersion = 1;
  uint32_t abiVersion;
  uint32_t size;

  CURLU* (*urlNew)();
  void (*urlCleanup)(CURLU*);
  CURLUcode (*urlSet)(CURLU*, CURLUPart, const char*, unsigned int);
  CURLUcode (*urlGet)(CURLU*, CURLUPart, char**, unsigned int);
  const char* (*urlStrerror)(CURLUcode);
  void (*free)(void*);

  CURL* (*easyInit)();
  void (*easyCleanup)(CURL*);
  CURLcode (*easySetopt)(CURL*, CURLoption, ...);
  const char* (*easyStrerror)(CURLcode);

  CURLM* (*multiInit)();
  CURLMcode (*multiCleanup)(CURLM*);
  CURLMcode (*multiSetopt)(CURLM*, CURLMoption, ...);
  CURLMcode (*multiAddHandle)(CURLM*, CURL*);
  CURLMcode (*multiRemoveHandle)(CURLM*, CURL*);
  CURLMcode (*multiPerform)(CURLM*, int*);
  CURLMsg* (*multiInfoRead)(CURLM*, int*);
  CURLMcode (*multiPoll)(CURLM*, struct curl_waitfd*, unsigned int, int, int*);
  const char* (*multiStrerror)(CURLMcode);

  struct curl_slist* (*slistAppend)(struct curl_slist*, const char*);
  void (*slistFreeAll)(struct curl_slist*);
};

// The module's entry, `const void* mirtavo_curl_table()`, returns its table.
inline constexpr const char* kMirtavoCurlTableEntry = "mirtavo_curl_table";
inline constexpr const char* kMirtavoCurlTableFile = "libmirtavo64-http.so";

}  // extern "C"
