/* A stand-in for libmirtavo64 in the demo's tests. It exports what the demo binds, answers
 * ToString and HttpToString with the text set by FakeAnswer (a null pointer after
 * FakeAnswer(NULL)), and writes every call to an event log that FakeEvents returns. When the
 * library is closed it writes the log and "closed" to the file MIRTAVO_FAKE_EVENTS_FILE names,
 * so a test can see what happened up to the close. Built once without HttpToString. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static char events[16384];
static char* answer;
static int answerIsNull;
static unsigned delayMs;
static char* handedOut[256];

static void record(const char* format, ...) {
  size_t used = strlen(events);
  va_list args;
  va_start(args, format);
  vsnprintf(events + used, sizeof events - used, format, args);
  va_end(args);
  used = strlen(events);
  if (used + 1 < sizeof events) strcat(events, "\n");
}

static const char* orNull(const char* text) { return text ? text : "<null>"; }

static char* handOut(void) {
  if (delayMs > 0) {
    struct timespec pause = {delayMs / 1000, (long)(delayMs % 1000) * 1000000L};
    nanosleep(&pause, NULL);
  }
  if (answerIsNull) return NULL;
  char* copy = strdup(answer ? answer : "");
  for (size_t i = 0; i < sizeof handedOut / sizeof handedOut[0]; ++i) {
    if (!handedOut[i]) {
      handedOut[i] = copy;
      break;
    }
  }
  return copy;
}

void FakeAnswer(const char* text) {
  free(answer);
  answer = text ? strdup(text) : NULL;
  answerIsNull = text == NULL;
}

void FakeDelay(unsigned milliseconds) { delayMs = milliseconds; }

const char* FakeEvents(void) { return events; }

char* LastErr(void) {
  record("LastErr");
  return NULL;
}

void Load(const char* tempPath) { record("Load(%s)", orNull(tempPath)); }

uint32_t ToTextFile(const char* inputPath, const char* outputPath) {
  record("ToTextFile(%s|%s)", orNull(inputPath), orNull(outputPath));
  return 0;
}

char* ToString(const char* inputPath) {
  record("ToString(%s)", orNull(inputPath));
  return handOut();
}

uint32_t HttpToTextFile(const char* address, const char* ext, const char* outputPath,
                        uint32_t timeoutMs, const char* params) {
  record("HttpToTextFile(%s|%s|%s|%u|%s)", orNull(address), orNull(ext), orNull(outputPath),
         timeoutMs, orNull(params));
  return 0;
}

#ifndef FAKE_WITHOUT_HTTP_TO_STRING
char* HttpToString(const char* address, const char* ext, uint32_t timeoutMs, const char* params) {
  record("HttpToString(%s|%s|%u|%s)", orNull(address), orNull(ext), timeoutMs, orNull(params));
  return handOut();
}
#endif

/* Only strings this library handed out are freed; anything else is logged as a fault. */
void FreeString(char* text) {
  for (size_t i = 0; text && i < sizeof handedOut / sizeof handedOut[0]; ++i) {
    if (handedOut[i] == text) {
      handedOut[i] = NULL;
      free(text);
      record("FreeString");
      return;
    }
  }
  record("FreeString(unknown)");
}

void Unload(void) { record("Unload"); }

__attribute__((destructor)) static void writeEventsOnClose(void) {
  const char* file = getenv("MIRTAVO_FAKE_EVENTS_FILE");
  if (!file) return;
  FILE* out = fopen(file, "w");
  if (!out) return;
  fputs(events, out);
  fputs("closed\n", out);
  fclose(out);
}
