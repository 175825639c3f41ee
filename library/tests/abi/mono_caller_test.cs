// The C# declarations of examples/Vntrlk05.cs run by Mono against the Linux library, which has
// the same functions and exports its own SysAllocStringByteLen and SysFreeString. Mono has no
// AnsiBStr, so the texts go through SendBytes, which lays out the OLE string itself: the bytes
// that reach the port (mono_caller_test.cmake reads them) are the declarations' whole proof.
// mono_caller_test.exe PORT
using System;
using System.Text;

static class MonoCallerTest
{
    static int failures;

    static void Expect(string what, int got, int expected)
    {
        if (got == expected) return;
        Console.Error.WriteLine(what + ": " + got + ", not " + expected);
        failures++;
    }

    static int Main(string[] args)
    {
        int port = int.Parse(args[0]);
        Expect("SER_OPEN of port 9", Vntrlk05.SER_OPEN(9, 9600), 0);
        Expect("SER_OPEN at 9601 baud", Vntrlk05.SER_OPEN(port, 9601), 0);
        Expect("SER_OPEN of the mapped port", Vntrlk05.SER_OPEN(port, 4800), -1);
        // Translated, with a byte above 127 and a zero byte inside the text.
        byte[] text = Encoding.ASCII.GetBytes("<CLS>Hi<13,10>\u0001\u0000x");
        text[14] = 0xE9;
        Vntrlk05.SendBytes(text);
        Vntrlk05.SendBytes(Encoding.ASCII.GetBytes("<CLS>"), translate: false);
        Vntrlk05.SendBytes(new byte[0]);
        Expect("SER_CLOSE", Vntrlk05.SER_CLOSE(), -1);
        Expect("SER_CLOSE with no port open", Vntrlk05.SER_CLOSE(), -1);
        return failures == 0 ? 0 : 1;
    }
}
