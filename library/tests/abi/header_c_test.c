/* Compiled as C: the public header is valid C, and a C program links the library through it
 * (on Windows through the import library, by name) and calls every function. */
#include <stdio.h>
#include <string.h>

#include "vntrlk05.h"

#if defined(_WIN32)
#include <windows.h>
#define NEW_TEXT(bytes, count) ((char*)SysAllocStringByteLen((bytes), (count)))
#define FREE_TEXT(text) SysFreeString((BSTR)(text))
#define TEXT_BYTES(text) SysStringByteLen((BSTR)(text))
#else
#define NEW_TEXT(bytes, count) SysAllocStringByteLen((bytes), (count))
#define FREE_TEXT(text) SysFreeString(text)
#define TEXT_BYTES(text) SysStringByteLen(text)
#endif

static int failures = 0;

static void Check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

int main(void) {
  Check(SER_OPEN(0, 9600) == 0, "SER_OPEN refuses port 0");
  Check(SER_OPEN(1, 300) == 0, "SER_OPEN refuses 300 baud");

  char* text = NEW_TEXT("<72>i", 5);
  SER_SEND(&text);
  Check(TEXT_BYTES(text) == 2 && memcmp(text, "Hi", 3) == 0, "SER_SEND leaves Hi");
  SER_SEND_BV(text);
  SER_RAWSEND(&text);
  SER_RAWSEND_BV(text);
  Check(TEXT_BYTES(text) == 2 && memcmp(text, "Hi", 3) == 0, "the other sends leave Hi");
  FREE_TEXT(text);

  char* version = SER_VERSINFO();
  Check(version != NULL && TEXT_BYTES(version) > 19 &&
            memcmp(version, "v1.0, 26 May 2000, ", 19) == 0,
        "SER_VERSINFO gives the version text");
  FREE_TEXT(version);

  Check(SER_CLOSE() == -1, "SER_CLOSE returns -1");
  return failures == 0 ? 0 : 1;
}
