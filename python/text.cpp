/*
 * Turns a Python str or buffer object into a byte string, translates it as the command line does,
 * and reports translation warnings through Python's warnings machinery. Callers run TextBytes
 * first, with the GIL held. TranslateText then works on the resulting std::string without the GIL.
 * IssueWarnings afterwards issues each collected line as a TextWarning, whose category
 * TextWarningType creates on its first call.
 */
#include "text.h"

#include <cstdio>
#include <sstream>

#include "errors.h"
#include "item_check.h"
#include "translation_in_place.h"

namespace vantrel::python {
namespace {

namespace py = pybind11;

// The first character of a str beyond 255, as a clear refusal of it.
[[noreturn]] void RefuseCharacter(py::handle text) {
  const Py_ssize_t length = PyUnicode_GetLength(text.ptr());
  for (Py_ssize_t i = 0; i < length; ++i) {
    const Py_UCS4 character = PyUnicode_ReadChar(text.ptr(), i);
    if (character > 255) {
      char code[16];
      // For example, the character 0x100 is shown as "U+0100".
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
      throw py::value_error(std::string("character ") + code + " at index " + std::to_string(i) +
                            " is not a byte: a str is taken as the bytes 0-255; give bytes, or "
                            "the code as <NUMBER>");
    }
  }
  // Reached only when no character above 255 was found, although Latin-1 encoding had failed.
  throw py::value_error("a str that cannot be taken as the bytes 0-255");
}

}  // namespace

std::string TextBytes(py::handle text) {
  if (PyUnicode_Check(text.ptr())) {
    PyObject* bytes = PyUnicode_AsLatin1String(text.ptr());
    if (bytes == nullptr) {
      // The encoder's own error is dropped, so the ValueError from RefuseCharacter is the only one
      // raised.
      PyErr_Clear();
      RefuseCharacter(text);
    }
    // The stolen reference releases the bytes object after the copy, even if the copy throws.
    const py::bytes owned = py::reinterpret_steal<py::bytes>(bytes);
    return std::string(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
  }
  if (PyObject_CheckBuffer(text.ptr())) {
    Py_buffer view;
    // PyBUF_SIMPLE asks for a contiguous byte view; an exporter that cannot give one leaves its
    // Python error set, and that error is rethrown.
    if (PyObject_GetBuffer(text.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    std::string bytes(static_cast<const char*>(view.buf), static_cast<size_t>(view.len));
    PyBuffer_Release(&view);
    return bytes;
  }
  throw py::type_error(std::string("a text is a str or bytes, not ") +
                       Py_TYPE(text.ptr())->tp_name);
}

std::vector<std::string> TranslateText(std::string& text) {
  std::ostringstream messages;
  cli::SilentItemWarnings sink(messages);
  // The string is resized to the length that TranslateInPlace reports for the translated bytes.
  text.resize(TranslateInPlace(text.data(), text.size(), sink));
  sink.Finish();
  std::vector<std::string> warnings;
  std::istringstream lines(messages.str());
  // Each line of the sink's output becomes one warning.
  for (std::string line; std::getline(lines, line);) warnings.push_back(MessageText(line));
  return warnings;
}

void IssueWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) {
    // A nonzero return means a filter turned the warning into an exception; it is raised here, and
    // the remaining warnings are not issued.
    if (PyErr_WarnEx(TextWarningType().ptr(), warning.c_str(), 1) != 0) {
      throw py::error_already_set();
    }
  }
}

py::handle TextWarningType() {
  // Made once and kept for the life of the process, as the module itself is.
  static PyObject* const type = PyErr_NewExceptionWithDoc(
      "vantrel.TextWarning",
      "An item of a text that gives no bytes, such as a misspelt code name: the text is sent "
      "without it.",
      PyExc_UserWarning, nullptr);
  return type;
}

}  // namespace vantrel::python
