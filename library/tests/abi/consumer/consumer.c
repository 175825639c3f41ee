/* Prints the library's version text, which proves that it was found, linked and loaded. */
#include <stdio.h>
#include <vntrlk05.h>

int main(void) {
  char* version = SER_VERSINFO();
  if (version == NULL) return 1;
  fwrite(version, 1, SysStringByteLen(version), stdout);
  putchar('\n');
  SysFreeString(version);
  return SER_CLOSE() == -1 ? 0 : 1;
}
