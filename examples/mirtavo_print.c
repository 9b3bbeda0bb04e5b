/* A minimal host: loads libmirtavo64.so at run time and prints the text of a document.
 * Usage: mirtavo_print [document] [library]  (defaults: examples/sample.txt and the
 * library next to this program). */
#include <dlfcn.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mirtavo64.h"

/* Pointer types for the five exports looked up by name, since the library is opened with dlopen at
   run time. */
typedef void (*LoadFn)(const char*);
typedef char* (*ToStringFn)(const char*);
typedef void (*FreeStringFn)(char*);
typedef char* (*LastErrFn)(void);
typedef void (*UnloadFn)(void);

int main(int argc, char** argv) {
  char self[4096];
  /* dirname may modify its argument, so it gets a copy of argv[0]; the default library is
     ../src/libmirtavo64.so next to the program's folder, and snprintf cuts paths too long for the
     buffers. */
  snprintf(self, sizeof self, "%s", argv[0]);
  char library[4200];
  if (argc > 2) {
    snprintf(library, sizeof library, "%s", argv[2]);
  } else {
    snprintf(library, sizeof library, "%s/../src/libmirtavo64.so", dirname(self));
  }
  const char* document = argc > 1 ? argv[1] : MIRTAVO_SAMPLE;

  void* lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "cannot load %s: %s\n", library, dlerror());
    return 2;
  }
  LoadFn load = (LoadFn)dlsym(lib, "Load");
  ToStringFn toString = (ToStringFn)dlsym(lib, "ToString");
  FreeStringFn freeString = (FreeStringFn)dlsym(lib, "FreeString");
  LastErrFn lastErr = (LastErrFn)dlsym(lib, "LastErr");
  UnloadFn unload = (UnloadFn)dlsym(lib, "Unload");
  /* A missing export closes the library and exits with status 2 before Load is called. */
  if (!load || !toString || !freeString || !lastErr || !unload) {
    fprintf(stderr, "missing exports in %s\n", library);
    dlclose(lib);
    return 2;
  }

  load("");
  char* text = toString(document);
  int status = 0;
  /* A text starting with the marker is reported as a failure, together with LastErr's message; any
     other text is printed. */
  if (text && strncmp(text, "@ErrCode:", 9) == 0) {
    char* message = lastErr();
    fprintf(stderr, "%s: %s\n", text, message ? message : "");
    status = 1;
  } else if (text) {
    fputs(text, stdout);
    /* A newline is added only when the text is non-empty and does not already end with one. */
    if (text[0] && text[strlen(text) - 1] != '\n') fputc('\n', stdout);
  } else {
    fprintf(stderr, "no text returned\n");
    status = 1;
  }
  freeString(text);
  unload();
  dlclose(lib);
  return status;
}
