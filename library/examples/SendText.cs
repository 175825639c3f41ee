// Sends one text through VNTRLK05.DLL: SendText PORT BAUD TEXT.
// Build: csc SendText.cs Vntrlk05.cs (/platform:x86 for the 32-bit DLL), with VNTRLK05.DLL beside.
// Under Mono, which has no AnsiBStr, send with Vntrlk05.SendBytes(Encoding.Default.GetBytes(text)).
using System;

static class SendText
{
    static int Main(string[] args)
    {
        if (args.Length != 3)
        {
            Console.Error.WriteLine("usage: SendText PORT BAUD TEXT");
            return 2;
        }
        if (Vntrlk05.SER_OPEN(int.Parse(args[0]), int.Parse(args[1])) == 0)
        {
            Console.Error.WriteLine("Port unavailable");
            return 1;
        }
        Vntrlk05.SER_SEND_BV(args[2]);
        Vntrlk05.SER_CLOSE();
        return 0;
    }
}
