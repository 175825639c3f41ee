/* VNTRLK05: sends text to a serial display module, translating codes written between angle
 * brackets into the bytes they stand for.
 *
 * Texts are OLE-style byte strings: a pointer to the first byte, the byte count as an unsigned
 * 32-bit little-endian number in the 4 bytes before it, and a zero byte after the last byte that
 * the count does not include. A null pointer is the empty text. Zero bytes inside are data.
 * Truth values are -1 (TRUE) and 0 (FALSE).
 *
 * Making a text: a C string is not one. SER_SEND_BV("<CLS>Hi") compiles, but the library reads
 * the count from the 4 bytes before the literal, and sends garbage or crashes. On Windows,
 * SysAllocStringByteLen from <oleauto.h> (in oleaut32.dll: link with -loleaut32 under MinGW,
 * oleaut32.lib under MSVC) lays one out. It returns a BSTR, so cast it:
 *
 *   C:    char* text = (char*)SysAllocStringByteLen("<CLS>Hi", 7);   (7 bytes, no terminator)
 *         SER_SEND_BV(text);
 *         SysFreeString((BSTR)text);
 *   C++:  char* text = reinterpret_cast<char*>(SysAllocStringByteLen("<CLS>Hi", 7));
 *         SER_SEND_BV(text);
 *         SysFreeString(reinterpret_cast<BSTR>(text));
 *
 * Who frees what: a text passed by value (SER_SEND_BV, SER_RAWSEND_BV, SER_RAWSEND's *text) is
 * only read and stays the caller's, who frees it after the call; any buffer laid out as above may
 * be passed, with a null pointer for the empty text. SER_SEND frees the string in the caller's
 * variable, so that must come from SysAllocStringByteLen (or be null), and leaves a new one there
 * that the caller frees with SysFreeString; so does SER_VERSINFO's result. On Linux the library
 * exports SysAllocStringByteLen and SysFreeString itself (below), taking and returning char*, and
 * there is no BSTR: keep the casts under #ifdef _WIN32, as examples/send_text.c does.
 *
 * Which DLL: a 32-bit program loads only the 32-bit VNTRLK05.DLL (the win32 ZIP and the
 * installer), a 64-bit program only the 64-bit one (the win64 ZIP); the names and calls are the
 * same. Put it beside the program's .exe. A program that imports it at load time and finds it
 * missing does not start: it ends with status 0xC0000135 (%ERRORLEVEL% -1073741515), and Windows
 * may say that VNTRLK05.DLL was not found. One of the wrong bitness ends with 0xC000007B
 * (-1073741701). Under Wine both end with 0xC0000135, silently unless WINEDEBUG=err+module.
 * LoadLibrary returns NULL with ERROR_MOD_NOT_FOUND (126) or ERROR_BAD_EXE_FORMAT (193), and .NET
 * throws DllNotFoundException or BadImageFormatException.
 *
 * A send returns once the driver has sent its bytes. When the line does not take them within
 * twice their time on the wire plus one second, the send gives up and the driver's remaining
 * bytes are discarded, so that they never go out later ahead of the next text.
 *
 * Errors: every function leaves the calling thread's error indicator, errno on Linux and
 * GetLastError() on Windows, saying how the call ended: 0 when it did what it was asked, the
 * failure's code otherwise. A failed SER_OPEN returns 0 and the sends return nothing, so read the
 * indicator right after the call. SER_CLOSE returns -1 also when the system reports a failed
 * close (the port is released all the same), and leaves that failure's code.
 *
 *   failure                                    errno            GetLastError()
 *   port or rate out of range; null address    EINVAL           ERROR_INVALID_PARAMETER
 *   no such device                             ENOENT           ERROR_FILE_NOT_FOUND
 *   in use by another program                  EBUSY            ERROR_ACCESS_DENIED (1)
 *   no permission to open the device           EACCES           ERROR_ACCESS_DENIED
 *   a device that is no terminal (a file)      ENOTTY           -
 *   a directory                                EISDIR           ERROR_ACCESS_DENIED
 *   the system console, not mapped on purpose  EPERM            -
 *   a send with no port open                   EBADF            ERROR_INVALID_HANDLE
 *   a send not done by its deadline            ETIMEDOUT        ERROR_TIMEOUT
 *   the device went away (far end hung up)     EIO              the driver's code (2)
 *   memory short                               ENOMEM           ERROR_NOT_ENOUGH_MEMORY
 *   network port (3): malformed address        EINVAL           ERROR_INVALID_PARAMETER
 *     host not found                           ENXIO            WSAHOST_NOT_FOUND
 *     connection refused                       ECONNREFUSED     WSAECONNREFUSED
 *     no answer in time                        ETIMEDOUT        ERROR_TIMEOUT
 *     the server serves another client         EBUSY            ERROR_SHARING_VIOLATION
 *     not an RFC 2217 server                   EPROTONOSUPPORT  WSAEPROTONOSUPPORT
 *     the server broke Telnet's rules          EPROTO           ERROR_INVALID_DATA
 *     the server closed the connection         ECONNRESET       WSAECONNRESET
 *   anything else the system reports           its errno        its error code
 *
 * (1) Windows's own code for a port that another handle holds; the library passes the codes of
 * the system's calls unchanged. (2) Under Wine, ERROR_NOT_READY. (3) Linux: the Windows library
 * opens COMn alone (vantrel.exe reaches port servers itself); the Windows column is the code
 * each failure maps to, and a network address that reached the channel there would be refused
 * with WSAEAFNOSUPPORT.
 *
 * Threads: every function may be called from any thread at any time. The calls that use the port
 * take turns, each whole: the bytes of one send go out together, never mixed with another send's,
 * and SER_OPEN applies all its settings before another call reaches the port. SER_CLOSE during
 * another thread's send waits for that send to end. A variable passed to SER_SEND or SER_RAWSEND
 * is the caller's to keep from other threads during the call.
 *
 * Unloading: the library never closes its port by itself, not even when it is unloaded
 * (FreeLibrary, dlclose) or the process detaches from it. A port left open then stays held, and
 * can be opened again neither by this process nor by another, until the process ends. A caller
 * that unloads the library calls SER_CLOSE first. */
#ifndef VNTRLK05_H
#define VNTRLK05_H

#include <stdint.h>

#if defined(_WIN32)
#define VNTRLK05_CALL __stdcall
#if defined(VNTRLK05_BUILDING)
#define VNTRLK05_API
#else
#define VNTRLK05_API __declspec(dllimport)
#endif
#else
#define VNTRLK05_CALL
#define VNTRLK05_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An OLE-style byte string (see above). */
typedef char* VNTRLK05_TEXT;

/* Closes the port. Returns -1, also when no port was open or the close failed. */
VNTRLK05_API int32_t VNTRLK05_CALL SER_CLOSE(void);

/* Opens COM<port> (port 1 to 8) at baud_rate (1200, 2400, 4800 or 9600), 8 data bits, no parity,
 * one stop bit, and recommends 1024-byte driver queues. With valid arguments, a port already
 * open is closed first, so a failed open leaves no port open; refused arguments change nothing.
 * Returns -1 when the port is open, 0 when it is not (bad arguments, no such port, in use,
 * access refused). */
VNTRLK05_API int32_t VNTRLK05_CALL SER_OPEN(int32_t port, int32_t baud_rate);

/* Writes the text that *text holds, unchanged. *text is only read and stays the caller's.
 * A null text sends nothing; a null address sends nothing and fails with EINVAL. */
VNTRLK05_API void VNTRLK05_CALL SER_RAWSEND(VNTRLK05_TEXT* text);

/* Writes text unchanged. text is only read and stays the caller's. A null text sends nothing. */
VNTRLK05_API void VNTRLK05_CALL SER_RAWSEND_BV(const char* text);

/* Translates the codes in *text and writes the result. *text must hold a null pointer or a string
 * from SysAllocStringByteLen: it is released, and *text receives a new string with the
 * translated bytes (a null pointer when they are empty), which the caller releases with
 * SysFreeString. The variable is rewritten also when no port is open. A null address does
 * nothing and fails with EINVAL. */
VNTRLK05_API void VNTRLK05_CALL SER_SEND(VNTRLK05_TEXT* text);

/* Translates the codes in a copy of text and writes the result. text is only read and stays
 * the caller's, so any buffer laid out as an OLE-style string may be passed. */
VNTRLK05_API void VNTRLK05_CALL SER_SEND_BV(const char* text);

/* Returns a new string holding the version text, which the caller owns and releases with
 * SysFreeString; a null pointer when it could not be allocated. */
VNTRLK05_API VNTRLK05_TEXT VNTRLK05_CALL SER_VERSINFO(void);

#if !defined(_WIN32)
/* Where there is no oleaut32, the library brings the allocator for its strings, with the same
 * names and signatures, so that a caller written for Windows builds unchanged. */

/* Returns a new string of len bytes copied from bytes (left zeroed when bytes is null), with
 * the count before it and a zero byte after it; a null pointer when memory is short. */
VNTRLK05_API VNTRLK05_TEXT SysAllocStringByteLen(const char* bytes, uint32_t len);
/* Releases a string from SysAllocStringByteLen; a null pointer is ignored. */
VNTRLK05_API void SysFreeString(VNTRLK05_TEXT text);
/* The byte count of a string; 0 for a null pointer. */
VNTRLK05_API uint32_t SysStringByteLen(VNTRLK05_TEXT text);
#endif

#ifdef __cplusplus
}
#endif

#endif /* VNTRLK05_H */
