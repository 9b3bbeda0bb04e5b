/* The smallest host linked against the library: prints the text of each document named on the
 * command line. Build it against an installed library with
 *   cc convert.c $(pkg-config --cflags --libs mirtavo64) -o convert
 * (add -Wl,-rpath,$(pkg-config --variable=libdir mirtavo64) when the prefix is not one the
 * loader searches). */
#include <stdio.h>
#include <string.h>

#include <mirtavo64.h>

int main(int argc, char** argv) {
  Load(""); /* the temporary folder named in baseconfig.json, or "temp/" */
  int status = 0;
  for (int i = 1; i < argc; i++) {
    char* text = ToString(argv[i]);
    if (text != NULL && strncmp(text, "@ErrCode:", 9) != 0) {
      fputs(text, stdout);
    } else {
      const char* message = LastErr(); /* the library's string: not freed */
      fprintf(stderr, "%s: %s %s\n", argv[i], text ? text : "", message ? message : "");
      status = 1;
    }
    FreeString(text);
  }
  Unload();
  return status;
}
