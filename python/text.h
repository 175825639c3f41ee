// Texts as Python hands them over, and their translation with the command line's warnings.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace vantrel::python {

// The bytes of text: a str's characters as the bytes 0-255 (the code page the codes name), the
// bytes of a bytes-like object as they are. A str with a character beyond 255 raises ValueError,
// any other object TypeError. The GIL must be held.
std::string TextBytes(pybind11::handle text);

// Translates text in place as `vantrel send` does and returns its warnings, one a line without
// the program's name: the items that give no bytes. Needs no GIL.
std::vector<std::string> TranslateText(std::string& text);

// Issues each warning as a TextWarning for the caller of the function that the module runs
// (a function of the module has no frame of its own); a warning that the filters turn into an error
// raises it. The GIL must be held.
void IssueWarnings(const std::vector<std::string>& warnings);

// The category of the warnings: vantrel.TextWarning, a UserWarning. Made once, by the module.
pybind11::handle TextWarningType();

}  // namespace vantrel::python
