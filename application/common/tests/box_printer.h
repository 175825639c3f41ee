// How a Box reads in a failed check of either test driver: "(left,top widthxheight)".
// GoogleTest finds PrintTo by the namespace of Box.
#pragma once

#include <ostream>

#include "form1_description.h"

namespace vantrel::app {

inline void PrintTo(const Box& box, std::ostream* out) {
  *out << "(" << box.left << "," << box.top << " " << box.width << "x" << box.height << ")";
}

}  // namespace vantrel::app
