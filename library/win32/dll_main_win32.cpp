// The library's entry point. The port starts closed without any work here, and a port still
// open at detach is left to the system, which releases it when the process ends.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
