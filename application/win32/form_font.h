// The form's font, made the same way by the window and by its test driver.
#pragma once

#include <windows.h>

#include "form1_description.h"

namespace vantrel::win {

// Creates the face and size that the form was laid out for, underlined when asked (as the link
// draws it). A negative height asks for the character height; where the face is missing the
// system substitutes its own. The caller deletes the font with DeleteObject.
inline HFONT CreateFormFont(bool underlined = false) {
  return CreateFontA(-app::kFontPixelHeight, 0, 0, 0, FW_NORMAL, FALSE, underlined, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, app::kFontFace);
}

}  // namespace vantrel::win
