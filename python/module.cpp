// The module's face: the functions and classes as Python sees them, with their docstrings.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "code_names.h"
#include "port.h"
#include "text.h"
#include "vantrel_version.h"
#include "virtual_display.h"

namespace py = pybind11;
using vantrel::python::Port;
using vantrel::python::VirtualDisplay;

namespace {

// Raw string literals keep their line breaks, so each docstring reads in help() as it is laid out
// here. A function's docstring gives its signature on its first line.
constexpr const char* kModuleDoc = R"(Text to serial character displays.

A text is plain characters with codes between angle brackets: <CLS> clears the
screen, <13,10> is a carriage return and a line feed, <POSITION,84> moves the
cursor to the start of a 20x4 module's second row. names() lists the code
names, as `vantrel names` does.

    import vantrel
    vantrel.Port("/dev/ttyUSB0", 19200).send("<CLS>Hello")

Port sends to a serial device, a network port (rfc2217:// or tcp://) or a port
number 1-8, and returns once the port has sent every byte. Failures raise
OSError subclasses with the errno value and the words of `vantrel send`;
Ctrl-C during a send raises KeyboardInterrupt with the attributes sent and
total. VirtualDisplay is a display module on a pseudo-terminal inside the
process, for tests. Linux only.)";

constexpr const char* kTranslateDoc = R"(translate(text) -> bytes

The bytes that Port.send writes for text, as `vantrel translate` shows them.
text is a str, whose characters are taken as the bytes 0-255 (a character
beyond 255 raises ValueError), or a bytes-like object. An item that gives no
bytes, such as a misspelt code name, is left out and named in a TextWarning.)";

constexpr const char* kNamesDoc = R"(names() -> dict[str, bytes]

The code names a text may use between angle brackets, each with its bytes, in
the order in which `vantrel names` lists them.)";

// The exceptions named here follow ErrnoOf's mapping: ENOENT becomes FileNotFoundError, EACCES
// PermissionError and ETIMEDOUT TimeoutError.
constexpr const char* kPortDoc = R"(Port(device, baud=9600)

A serial port held open for sending, as `vantrel send` sends.

device is a path ("/dev/ttyUSB0"), a network address ("rfc2217://host:port"
or "tcp://host:port") or a port number 1-8 (VANTREL_COMn, or /dev/ttyS<n-1>).
baud is one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400,
460800 and 921600. The port is opened at once, for this program alone, with
8 data bits, no parity and one stop bit.

A port that does not exist or a rate the line does not take raises
ValueError; a failure to open raises an OSError subclass with errno set and
the command line's message: FileNotFoundError (no such device), OSError
EBUSY naming the program that holds the port, PermissionError, TimeoutError
(a write that outlasted its deadline, a server that never answered),
ConnectionRefusedError. Use it as a context manager to close it at the end
of the block:

    with vantrel.Port("/dev/ttyUSB0", 19200) as port:
        port.send("<CLS>Load<POSITION,84>0.42")

Several threads may share a port: each send goes whole, one after another.)";

// send and send_raw are bound straight to Port's methods, so Port does the argument conversion and
// the GIL handling for both.
constexpr const char* kSendDoc = R"(send(text) -> int

Translates text (as translate() does; items that give no bytes are named in a
TextWarning) and sends its bytes. Returns their count once the port has sent
them all: over a network port, once the server has confirmed them. The other
threads of the program run meanwhile.

A write that outlasts twice its time on the wire plus a second raises
TimeoutError; a device that goes away raises OSError (EIO). Ctrl-C stops the
send within half a second and raises KeyboardInterrupt, whose attributes sent
and total say how many of the bytes the port took. After a failure or a stop
the port is closed and the next send opens it again.)";

constexpr const char* kSendRawDoc = R"(send_raw(data) -> int

Sends data's bytes as they are, untranslated (a bytes-like object, or a str
taken as the bytes 0-255); otherwise as send().)";

constexpr const char* kVirtualDisplayDoc = R"(VirtualDisplay(size="20x4", command_set="vantrel")

A virtual display module inside this process: a pseudo-terminal whose device
(.device) a sender opens as it would a serial port, and the module's screen
behind it. size is one of 16x2, 20x2, 20x4, 40x2 and 40x4; command_set one of
those `vantrel display --protocol list` lists. A context manager; close() or
the end of the block stops it, and the screen stays readable.

    with vantrel.VirtualDisplay() as display:
        vantrel.Port(display.device).send("<CLS>Hello")
        assert display.screen()[0].rstrip() == "Hello"

Everything a sender wrote before a call is on the screen that call reads.)";

}  // namespace

// Builds the Python module vantrel: its docstring, its version, the warning class, the two free
// functions and the Port and VirtualDisplay classes.
PYBIND11_MODULE(vantrel, module) {
  module.doc() = kModuleDoc;
  module.attr("__version__") = VANTREL_VERSION;
  // As a module attribute, the category lets callers filter or catch the warnings that translate()
  // and send() issue.
  module.attr("TextWarning") = vantrel::python::TextWarningType();

  module.def(
      "translate",
      [](py::object text) {
        // Reading the Python object needs the GIL, so the argument becomes a byte string before
        // the GIL is released.
        std::string bytes = vantrel::python::TextBytes(text);
        // The warnings are declared outside the block so that they outlive the release of the GIL.
        std::vector<std::string> warnings;
        {
          // Other Python threads run while the text is translated. Inside the block only C++
          // strings are touched, and none of Python's objects.
          const py::gil_scoped_release released;
          // The call returns the warnings, and the translated bytes are what bytes holds
          // afterwards; those bytes are what this function returns.
          warnings = vantrel::python::TranslateText(bytes);
        }
        // Issuing warnings calls into Python, so it waits until the block has ended and the GIL is
        // held again.
        vantrel::python::IssueWarnings(warnings);
        // The result is bytes rather than str, since it may hold any byte from 0 to 255.
        return py::bytes(bytes);
      },
      py::arg("text"), kTranslateDoc);

  module.def(
      "names",
      [] {
        py::dict names;
        // A Python dict keeps insertion order, so names() lists the names in the table's order, as
        // its docstring states.
        for (const vantrel::CodeName& entry : vantrel::CodeNameTable()) {
          // Each code's bytes stay raw bytes, while its name becomes a str.
          names[py::str(std::string(entry.name))] = py::bytes(std::string(entry.bytes));
        }
        return names;
      },
      kNamesDoc);

  // Port is built through a factory, and the Python object then owns what it returns. device stays
  // a py::object because it may be a str or an int. __exit__ takes any arguments, closes the port
  // and returns None, so an exception raised in the with block still propagates.
  py::class_<Port>(module, "Port", kPortDoc)
      .def(py::init([](py::object device, int baud) { return new Port(device, baud); }),
           py::arg("device"), py::arg("baud") = 9600)
      .def("send", &Port::Send, py::arg("text"), kSendDoc)
      .def("send_raw", &Port::SendRaw, py::arg("data"), kSendRawDoc)
      .def("close", &Port::Close,
           "close()\n\nCloses the port; later sends raise ValueError. Closing twice does "
           "nothing.")
      .def_property_readonly("closed", &Port::closed, "Whether close() has been called.")
      .def_property_readonly("device", &Port::device,
                             "The port's device, as messages name it: \"COM3 (/dev/ttyUSB0)\" "
                             "for a port given by its number.")
      .def_property_readonly("baud", &Port::baud_rate, "The rate the port sends at.")
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](Port& port, py::args) { port.Close(); })
      .def("__repr__", [](const Port& port) {
        // For example, "<vantrel.Port COM3 (/dev/ttyUSB0) at 19200 closed>" for a closed port
        // given by its number.
        return "<vantrel.Port " + port.device() + " at " + std::to_string(port.baud_rate()) +
               (port.closed() ? " closed>" : ">");
      });

  // The constructor's defaults, 20x4 and vantrel, are the ones its docstring shows. As with Port,
  // __exit__ only closes, so exceptions pass through and the screen stays readable.
  py::class_<VirtualDisplay>(module, "VirtualDisplay", kVirtualDisplayDoc)
      .def(py::init<const std::string&, const std::string&>(), py::arg("size") = "20x4",
           py::arg("command_set") = "vantrel")
      .def_property_readonly("device", &VirtualDisplay::device,
                             "The pseudo-terminal's device, for a sender to open.")
      .def("screen", &VirtualDisplay::Screen,
           "screen() -> list[str]\n\nThe screen's rows as text: characters 32-126 as they are, "
           "custom characters as '*', other codes as '?'.")
      .def_property_readonly("cursor", &VirtualDisplay::Cursor,
                             "The cursor's (row, column), counted from 0, or None when it is "
                             "off the glass.")
      .def_property_readonly("last_commands", &VirtualDisplay::LastCommands,
                             "The names of the last few commands, oldest first.")
      .def_property_readonly("bytes_received", &VirtualDisplay::BytesReceived,
                             "How many bytes the module has received.")
      .def("snapshot", &VirtualDisplay::Snapshot, py::arg("path"),
           "snapshot(path)\n\nWrites the screen to path: a PNG picture for a name ending in "
           "\".png\", a text frame otherwise. Raises OSError when it cannot.")
      .def("close", &VirtualDisplay::Close,
           "close()\n\nStops the module and closes its pseudo-terminal; the screen stays "
           "readable.")
      .def_property_readonly("closed", &VirtualDisplay::closed, "Whether close() has been called.")
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](VirtualDisplay& display, py::args) { display.Close(); });
}
