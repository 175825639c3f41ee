// The identifiers of the form's controls, by which the form tells their notifications apart and
// a driver finds them with GetDlgItem.
#pragma once

#include <cstddef>
#include <string_view>

#include "form1_description.h"

namespace vantrel::win {

// 100 for the first control of the form's description, 120 for the second and so on. All stay
// clear of IDOK and IDCANCEL, which the dialog keys send.
constexpr int ControlId(const app::ControlDescription& control) {
  const auto& controls = app::kForm1Controls;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (std::string_view(controls[i].name) == control.name) return 100 + 20 * static_cast<int>(i);
  }
  return 0;
}

// A radio group's items follow 10 past the group's own identifier, by item index.
constexpr int RadioItemId(const app::ControlDescription& group, int index) {
  return ControlId(group) + 10 + index;
}

static_assert(app::kForm1.baudRate.items.size() < 10 && app::kForm1.commPort.items.size() < 10,
              "the items of a group would reach the next control's identifier");

}  // namespace vantrel::win
