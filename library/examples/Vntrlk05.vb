' VNTRLK05.DLL's functions for VB.NET. A 32-bit process loads only the 32-bit DLL, a 64-bit process
' only the 64-bit one: set the platform target to x86 for the 32-bit DLL. The DLL goes beside the
' program's .exe. Declare is stdcall. The texts are OLE byte strings, so each String goes as an
' AnsiBStr, which .NET makes in the system's ANSI code page for the call and frees afterwards.
Imports System.Runtime.InteropServices

Public Module Vntrlk05
    ' -1 when COM<port> (1 to 8) is open at baudRate (1200, 2400, 4800 or 9600), 0 when not.
    Public Declare Ansi Function SER_OPEN Lib "VNTRLK05.DLL" (ByVal port As Integer, ByVal baudRate As Integer) As Integer
    Public Declare Ansi Function SER_CLOSE Lib "VNTRLK05.DLL" () As Integer
    ' Sends the text with its codes (such as <CLS>) translated; the text is only read.
    Public Declare Ansi Sub SER_SEND_BV Lib "VNTRLK05.DLL" (<MarshalAs(UnmanagedType.AnsiBStr)> ByVal text As String)
    Public Declare Ansi Sub SER_RAWSEND_BV Lib "VNTRLK05.DLL" (<MarshalAs(UnmanagedType.AnsiBStr)> ByVal text As String)
    ' Sends the text translated and leaves the translated text in it.
    Public Declare Ansi Sub SER_SEND Lib "VNTRLK05.DLL" (<MarshalAs(UnmanagedType.AnsiBStr)> ByRef text As String)
    Public Declare Ansi Sub SER_RAWSEND Lib "VNTRLK05.DLL" (<MarshalAs(UnmanagedType.AnsiBStr)> ByRef text As String)
    Public Declare Ansi Function SER_VERSINFO Lib "VNTRLK05.DLL" () As <MarshalAs(UnmanagedType.AnsiBStr)> String
End Module

' The sample: vbc SendText.vb (with /platform:x86 for the 32-bit DLL), then SendText 3 9600 "<CLS>Hi"
Module SendText
    Function Main(args As String()) As Integer
        If SER_OPEN(CInt(args(0)), CInt(args(1))) = 0 Then Console.Error.WriteLine("Port unavailable") : Return 1
        SER_SEND_BV(args(2))
        SER_CLOSE()
        Return 0
    End Function
End Module
