/* Loads the shared library with dlopen, as a host does, and checks the boundary rules of
 * its exports. Usage: mirtavo_host_test <library> <fixtures-folder> */
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* The main thread alone updates failures and passes through CHECK; threadFailures is _Atomic
   because the eight convertOwn threads increment it at the same time. */
static int failures = 0, passes = 0;
static _Atomic int threadFailures = 0;
/* A failed check is counted and printed with its source line, but does not stop the run, so every
   later check still runs. */
#define CHECK(cond, what)                                          \
  do {                                                             \
    if (cond) {                                                    \
      ++passes;                                                    \
    } else {                                                       \
      ++failures;                                                  \
      fprintf(stderr, "FAIL %s:%d: %s\n", __FILE__, __LINE__, what); \
    }                                                              \
  } while (0)

/* These are filled by bind from the library's exports; each signature must match the export,
   because a call through a wrong type is undefined behaviour. */
static char* (*pLastErr)(void);
static void (*pLoad)(const char*);
static char* (*pVer)(void);
static uint32_t (*pToTextFile)(const char*, const char*);
static char* (*pToString)(const char*);
static void (*pFreeString)(char*);
static void (*pUnload)(void);
static void (*pLogTest)(const char*, const char*);
static void (*pAddTask)(const char*, const char*);
static uint32_t (*pAsyncMaxProcs)(uint32_t);
static uint32_t (*pAsyncStart)(void);
static uint32_t (*pAsyncState)(void);

/* A missing export ends the run with status 1, so no null pointer is ever called. */
static void* bind(void* lib, const char* name) {
  void* p = dlsym(lib, name);
  if (!p) {
    fprintf(stderr, "missing export %s\n", name);
    exit(1);
  }
  return p;
}

/* Reads at most 1 MiB minus one byte and keeps that last byte for the terminating zero; the caller
   frees the buffer, and NULL means the file could not be opened. */
static char* readAll(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  char* buf = malloc(1 << 20);
  *size = fread(buf, 1, (1 << 20) - 1, f);
  buf[*size] = 0;
  fclose(f);
  return buf;
}

/* One of eight threads converting at once: every failure's message names this thread and
 * round, and LastErr must give this thread's own. */
static void* convertOwn(void* arg) {
  /* The thread number comes in through the pointer argument, cast back through intptr_t. */
  int id = (int)(intptr_t)arg;
  char good[64], missing[96];
  /* The path is relative, so it lands in the work folder that main has made the current directory. */
  snprintf(good, sizeof good, "own%d.txt", id);
  FILE* f = fopen(good, "w");
  if (f) {
    fputs("own text", f);
    fclose(f);
  }
  for (int round = 0; round < 100; ++round) {
    /* Thread and round are both in the name, e.g. "no/such/file-3-7.txt", so each message can
       belong to only one thread and one round. */
    snprintf(missing, sizeof missing, "no/such/file-%d-%d.txt", id, round);
    char* s = pToString(missing);
    pFreeString(s);
    char want[160];
    snprintf(want, sizeof want, "Open \"%s\" error!", missing);
    /* The message is taken before the successful conversion and checked after it, so it must
       survive that success and any calls the other threads make meanwhile. */
    char* e = pLastErr();
    s = pToString(good);
    if (!s || strcmp(s, "own text") != 0) {
      fprintf(stderr, "thread %d: good file gave %s\n", id, s ? s : "(null)");
      ++threadFailures;
    }
    pFreeString(s);
    /* Read after the success and the other threads' calls: still this thread's message. */
    if (!e || strcmp(e, want) != 0) {
      fprintf(stderr, "thread %d: last error %s, wanted %s\n", id, e ? e : "(null)", want);
      ++threadFailures;
    }
  }
  return NULL;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  /* RTLD_NOW resolves every symbol at load time, so a library with an unresolved dependency fails
     here and not during a later call. */
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  pLastErr = bind(lib, "LastErr");
  pLoad = bind(lib, "Load");
  pVer = bind(lib, "Ver");
  pToTextFile = bind(lib, "ToTextFile");
  pToString = bind(lib, "ToString");
  pFreeString = bind(lib, "FreeString");
  pUnload = bind(lib, "Unload");
  pLogTest = bind(lib, "LogTest");
  pAddTask = bind(lib, "AddTask");
  pAsyncMaxProcs = bind(lib, "AsyncMaxProcs");
  pAsyncStart = bind(lib, "AsyncStart");
  pAsyncState = bind(lib, "AsyncState");

  /* mkdtemp replaces the XXXXXX in place, and the chdir that follows puts every relative path
     below into this folder. */
  char work[] = "/tmp/mirtavo-host-XXXXXX";
  CHECK(mkdtemp(work) != NULL, "mkdtemp");
  CHECK(chdir(work) == 0, "chdir");

  /* Before any Load: no last error, conversions still answer. */
  CHECK(pLastErr() == NULL, "LastErr before Load is null");
  char* early = pToString("missing.txt");
  CHECK(early && strcmp(early, "@ErrCode:2") == 0, "ToString before Load answers code 2");
  pFreeString(early);

  /* The trailing backslash is taken as a path separator, so the folder created is "tmp". */
  pLoad("tmp\\");
  struct stat st;
  CHECK(stat("tmp", &st) == 0 && S_ISDIR(st.st_mode), "Load creates the temporary folder");
  CHECK(pLastErr() == NULL, "LastErr before a failure is null");

  /* A NULL path is treated as an empty one: code 2, and a message with "" as the path. */
  char* missing = pToString(NULL);
  CHECK(missing && strcmp(missing, "@ErrCode:2") == 0, "null path gives @ErrCode:2");
  pFreeString(missing);
  char* first = pLastErr();
  CHECK(first && strcmp(first, "Open \"\" error!") == 0, "LastErr gives the code-2 message");

  char* other = pToString("a\\b\\missing.doc");
  CHECK(other && strcmp(other, "@ErrCode:2") == 0, "missing file gives @ErrCode:2");
  pFreeString(other);
  char* second = pLastErr();
  CHECK(second && strcmp(second, "Open \"a/b/missing.doc\" error!") == 0, "backslashes become slashes");
  /* Only the pointers are compared; the check holds that each call hands out a fresh copy. */
  CHECK(second != first, "LastErr hands out a new copy each time");

  FILE* f = fopen("readme", "w");
  fputs("x", f);
  fclose(f);
  char* unsupported = pToString("readme");
  CHECK(unsupported && strcmp(unsupported, "@ErrCode:5") == 0, "no extension gives @ErrCode:5");
  pFreeString(unsupported);
  char* msg5 = pLastErr();
  CHECK(msg5 && strcmp(msg5, "a unsupported file format!") == 0, "code-5 message");

  /* This thread's next LastErr frees this copy: keep the text first. */
  char kept[64] = "";
  /* Keeps the text, because the next LastErr on this thread frees msg5. */
  if (msg5) snprintf(kept, sizeof kept, "%s", msg5);
  char* again = pLastErr();
  CHECK(again && strcmp(again, kept) == 0 && again != msg5, "LastErr gives the same message in a new copy");

  char* v1 = pVer();
  char* v2 = pVer();
  CHECK(v1 && v2 && v1 != v2, "Ver returns two strings");
  /* Compares the 11 bytes of "Ver:2.1.0\r\n" and ignores whatever follows. */
  CHECK(v1 && strncmp(v1, "Ver:2.1.0\r\n", 11) == 0, "Ver starts with Ver:2.1.0");
  pFreeString(v1);
  pFreeString(v2);
  /* FreeString must accept NULL. */
  pFreeString(NULL);

  /* The NULL message is logged as "---null---", so after the 3-byte mark come 10 + 6 bytes. */
  pLogTest(NULL, NULL);
  pLogTest("", "second");
  size_t size = 0;
  char* log = readAll("log.txt", &size);
  CHECK(log && size == 3 + 10 + 6 && memcmp(log, "\xEF\xBB\xBF---null---second", size) == 0,
        "LogTest writes the mark once and appends");
  free(log);

  /* ToTextFile: an unsupported input leaves the output alone; an unwritable output is code 3. */
  CHECK(pToTextFile("readme", "out.txt") == 5, "ToTextFile answers the code");
  CHECK(stat("out.txt", &st) != 0, "output not touched on failure");
  CHECK(pToTextFile("tmp\\missing.txt", "out.txt") == 2, "ToTextFile of a missing input answers code 2");
  char* msg2 = pLastErr();
  CHECK(msg2 && strcmp(msg2, "Open \"tmp/missing.txt\" error!") == 0, "ToTextFile stores the code-2 message");
  CHECK(stat("out.txt", &st) != 0, "output not touched for a missing input");

  /* ToTextFile of a UTF-16LE text file: one mark, then the text in UTF-8. */
  f = fopen("note.txt", "wb");
  /* A UTF-16LE mark, then 'h' and U+00E9; in UTF-8 that is 68 C3 A9, which gives 3 + 1 + 2 = 6
     bytes with the new mark. */
  fwrite("\xFF\xFEh\0\xE9\0", 1, 6, f);
  fclose(f);
  CHECK(pToTextFile("note.txt", "note-out.txt") == 0, "ToTextFile converts a text file");
  char* written = readAll("note-out.txt", &size);
  CHECK(written && size == 6 && memcmp(written, "\xEF\xBB\xBFh\xC3\xA9", 6) == 0,
        "ToTextFile writes EF BB BF and the text");
  free(written);

  /* Eight threads converting at once, each reading its own last error. */
  pthread_t t[8];
  for (int i = 0; i < 8; ++i) pthread_create(&t[i], NULL, convertOwn, (void*)(intptr_t)i);
  for (int i = 0; i < 8; ++i) pthread_join(t[i], NULL);
  CHECK(threadFailures == 0, "each thread reads its own last error");
  /* The code-2 message from the ToTextFile call before the threads; the Ver, LogTest and
     successful conversion calls since then have not replaced it. */
  msg2 = pLastErr();
  CHECK(msg2 && strcmp(msg2, "Open \"tmp/missing.txt\" error!") == 0, "the threads leave this thread's message");

  CHECK(pToTextFile("note.txt", "no-such-folder/out.txt") == 3, "an unwritable output answers code 3");
  char* msg3 = pLastErr();
  CHECK(msg3 && strstr(msg3, "no-such-folder/out.txt") != NULL, "code 3 stores the system's message");

  pUnload();
  /* Unload drops this thread's stored message. */
  CHECK(pLastErr() == NULL, "LastErr after Unload is null");
  char* after = pToString("missing.txt");
  CHECK(after && strcmp(after, "@ErrCode:2") == 0, "ToString after Unload still answers");
  pFreeString(after);
  /* A new Load is needed before queueing tasks for the batch. */
  pLoad("");
  /* A batch still running when the host unloads: Unload joins its threads, so the library
   * can be closed right after. */
  CHECK(mkdir("batch", 0777) == 0, "batch folder");
  /* Three hundred tasks, each with a missing input, keep the batch busy long enough that it is
     still running at the Unload below. */
  for (int i = 0; i < 300; ++i) {
    char out[64];
    snprintf(out, sizeof out, "batch\\%d.txt", i);
    pAddTask("missing.doc", out);
  }
  CHECK(pAsyncMaxProcs(8) == 8, "AsyncMaxProcs answers its count");
  CHECK(pAsyncStart() == 1, "AsyncStart starts the batch");
  /* Unload comes right after the start, while the tasks are still running. */
  pUnload();
  CHECK(pAsyncState() == 0, "no batch after Unload");
  /* Closing the library is fine here only because Unload has already joined the batch's threads. */
  dlclose(lib);

  char cmd[256];
  /* The folder is removed even though it is still the current directory. */
  snprintf(cmd, sizeof cmd, "rm -rf %s", work);
  (void)system(cmd);
  printf("%d passed, %d failed\n", passes, failures);
  /* The exit status is 0 only when no check failed. */
  return failures == 0 ? 0 : 1;
}
