/* Sends one text through the library: send-text PORT BAUD TEXT.
 * The text is translated on the way, so codes between angle brackets become their bytes.
 *
 * Build on Windows with MinGW, from the folder above include and lib:
 *   gcc -Iinclude examples/send_text.c -Llib -lVNTRLK05 -loleaut32 -o send-text.exe
 * with MSVC: cl /Iinclude examples\send_text.c lib\VNTRLK05.lib oleaut32.lib
 * and on Linux: cc send_text.c -lvntrlk05 -o send-text */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vntrlk05.h"

#if defined(_WIN32)
/* The library takes the system's OLE strings, which SysAllocStringByteLen makes as a BSTR. */
#include <windows.h>
#include <oleauto.h>
#define NEW_TEXT(bytes, count) ((char*)SysAllocStringByteLen((bytes), (count)))
#define FREE_TEXT(text) SysFreeString((BSTR)(text))
#else
/* The library brings the same two functions, on char*. */
#define NEW_TEXT(bytes, count) SysAllocStringByteLen((bytes), (count))
#define FREE_TEXT(text) SysFreeString(text)
#endif

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: send-text PORT BAUD TEXT\n");
    return 2;
  }
  int32_t port = (int32_t)strtol(argv[1], NULL, 10);
  int32_t baud_rate = (int32_t)strtol(argv[2], NULL, 10);
  if (SER_OPEN(port, baud_rate) == 0) {
    fprintf(stderr, "Port unavailable\n");
    return 1;
  }
  /* The count goes before the bytes; a C string such as argv[3] has none, so it is copied. */
  char* text = NEW_TEXT(argv[3], (unsigned)strlen(argv[3]));
  SER_SEND_BV(text); /* only reads text: it stays ours to free */
  SER_CLOSE();
  FREE_TEXT(text);
  return 0;
}
