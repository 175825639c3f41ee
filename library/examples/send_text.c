/* Sends one text through the library: send-text PORT BAUD TEXT.
 * The text is translated on the way, so codes between angle brackets become their bytes. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vntrlk05.h"

#if defined(_WIN32)
/* On Windows the strings come from the system's OLE allocator. */
#include <windows.h>
#define NEW_TEXT(bytes, count) ((char*)SysAllocStringByteLen((bytes), (count)))
#define FREE_TEXT(text) SysFreeString((BSTR)(text))
#else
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
  char* text = NEW_TEXT(argv[3], (unsigned)strlen(argv[3]));
  SER_SEND_BV(text);
  SER_CLOSE();
  FREE_TEXT(text);
  return 0;
}
