Attribute VB_Name = "Vntrlk05"
' VNTRLK05.DLL's functions for VBA (Office) and VB6. A String passed ByVal to a Declare'd function
' goes as a BSTR of the text's ANSI bytes, which is the OLE byte string the library takes.
' Bitness: 32-bit Office and VB6 load only the 32-bit VNTRLK05.DLL, 64-bit Office only the 64-bit
' one. Office looks for the DLL beside its own program, in Windows's folders and on PATH, not
' beside the document: put the DLL's full path in Lib, or its folder on PATH.
Option Explicit

#If VBA7 Then
' -1 when COM<port> (1 to 8) is open at baudRate (1200, 2400, 4800 or 9600), 0 when not.
Public Declare PtrSafe Function SER_OPEN Lib "VNTRLK05.DLL" (ByVal port As Long, ByVal baudRate As Long) As Long
Public Declare PtrSafe Function SER_CLOSE Lib "VNTRLK05.DLL" () As Long
' Sends the text with its codes (such as <CLS>) translated; the text is only read.
Public Declare PtrSafe Sub SER_SEND_BV Lib "VNTRLK05.DLL" (ByVal text As String)
Public Declare PtrSafe Sub SER_RAWSEND_BV Lib "VNTRLK05.DLL" (ByVal text As String)
' Sends the text translated and leaves the translated text in the variable.
Public Declare PtrSafe Sub SER_SEND Lib "VNTRLK05.DLL" (ByRef text As String)
Public Declare PtrSafe Sub SER_RAWSEND Lib "VNTRLK05.DLL" (ByRef text As String)
Public Declare PtrSafe Function SER_VERSINFO Lib "VNTRLK05.DLL" () As String
#Else
Public Declare Function SER_OPEN Lib "VNTRLK05.DLL" (ByVal port As Long, ByVal baudRate As Long) As Long
Public Declare Function SER_CLOSE Lib "VNTRLK05.DLL" () As Long
Public Declare Sub SER_SEND_BV Lib "VNTRLK05.DLL" (ByVal text As String)
Public Declare Sub SER_RAWSEND_BV Lib "VNTRLK05.DLL" (ByVal text As String)
Public Declare Sub SER_SEND Lib "VNTRLK05.DLL" (ByRef text As String)
Public Declare Sub SER_RAWSEND Lib "VNTRLK05.DLL" (ByRef text As String)
Public Declare Function SER_VERSINFO Lib "VNTRLK05.DLL" () As String
#End If

' The sample: clears the display on COM3 and greets.
Public Sub SendHello()
    If SER_OPEN(3, 9600) = 0 Then MsgBox "COM3 cannot be opened": Exit Sub
    SER_SEND_BV "<CLS>Hello<13,10>"
    SER_CLOSE
End Sub
