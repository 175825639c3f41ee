// VNTRLK05.DLL's functions for C#. A 32-bit process loads only the 32-bit DLL, a 64-bit process
// only the 64-bit one: build for x86 with the 32-bit DLL (AnyCPU runs 64-bit on a 64-bit Windows
// and then needs the 64-bit DLL). The DLL goes beside the program's .exe.
//
// The library's texts are OLE byte strings (BSTRs holding bytes). A plain string parameter would
// be passed as a char pointer without the count before it, which the library reads all the same:
// the send goes wrong or the program crashes. Hence AnsiBStr, with which .NET makes a BSTR in the
// system's ANSI code page for the call and frees it afterwards. Characters outside that code page
// become '?'; for exact bytes use SendBytes, which lays the string out itself.
using System;
using System.Runtime.InteropServices;

public static class Vntrlk05
{
    const string Dll = "VNTRLK05.DLL";

    /// <summary>Opens COM port (1 to 8) at 1200, 2400, 4800 or 9600 baud: -1 open, 0 not.</summary>
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
    public static extern int SER_OPEN(int port, int baudRate);

    /// <summary>Closes the port; always -1.</summary>
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
    public static extern int SER_CLOSE();

    /// <summary>Sends text with its codes (such as &lt;CLS&gt;) translated.</summary>
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
    public static extern void SER_SEND_BV([MarshalAs(UnmanagedType.AnsiBStr)] string text);

    /// <summary>Sends text unchanged.</summary>
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
    public static extern void SER_RAWSEND_BV([MarshalAs(UnmanagedType.AnsiBStr)] string text);

    /// <summary>Sends text translated, and leaves the translated text in it. The library frees
    /// the string that .NET passes and leaves a new one, which .NET reads back and frees.</summary>
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
    public static extern void SER_SEND([MarshalAs(UnmanagedType.AnsiBStr)] ref string text);

    /// <summary>Sends text unchanged; text is not touched.</summary>
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
    public static extern void SER_RAWSEND([MarshalAs(UnmanagedType.AnsiBStr)] ref string text);

    /// <summary>The library's version text (.NET frees the library's string).</summary>
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall)]
    [return: MarshalAs(UnmanagedType.AnsiBStr)]
    public static extern string SER_VERSINFO();

    // The same two sends with the string laid out by the caller.
    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, EntryPoint = "SER_SEND_BV")]
    static extern void SendByValue(IntPtr text);

    [DllImport(Dll, CallingConvention = CallingConvention.StdCall, EntryPoint = "SER_RAWSEND_BV")]
    static extern void RawSendByValue(IntPtr text);

    [DllImport("oleaut32.dll")]
    static extern IntPtr SysAllocStringByteLen(byte[] bytes, uint length);

    [DllImport("oleaut32.dll")]
    static extern void SysFreeString(IntPtr text);

    /// <summary>Sends these exact bytes, with their codes translated unless translate is false.
    /// Also for runtimes without AnsiBStr (Mono).</summary>
    public static void SendBytes(byte[] bytes, bool translate = true)
    {
        IntPtr text = SysAllocStringByteLen(bytes, (uint)bytes.Length);
        if (text == IntPtr.Zero && bytes.Length > 0) throw new OutOfMemoryException();
        try
        {
            if (translate) SendByValue(text); else RawSendByValue(text);
        }
        finally
        {
            SysFreeString(text);
        }
    }
}
