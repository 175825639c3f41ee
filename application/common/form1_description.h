// The description of the window, form TForm1: its size, captions and texts, and its controls
// with their boxes and tab order. Both window toolkits build the form from it, and both test
// drivers check the window they drive against it.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <span>
#include <string_view>

#include "line_rules.h"
#include "vantrel_version.h"

namespace vantrel::app {

// A rectangle in pixels: inside the form's client area, or for a radio item inside its group.
struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  constexpr int right() const { return left + width; }
  constexpr int bottom() const { return top + height; }
  friend constexpr bool operator==(const Box&, const Box&) = default;
};

enum class ControlKind { kRadioGroup, kCheckBox, kMemo, kPushButton, kLabel, kUrlLabel };

inline constexpr int kNoTabStop = -1;

struct ControlDescription {
  const char* name;  // the name the form gives the control, which each toolkit keeps
  ControlKind kind;
  Box box;
  const char* text;                         // the caption, or a label's text; the memo starts empty
  int tab_order;                            // the control's place in the Tab order, or kNoTabStop
  std::span<const char* const> items = {};  // a radio group's items, by item index
  int columns = 0;                          // a radio group's columns
};

inline constexpr char kFormClassName[] = "TForm1";
inline constexpr char kFormName[] = "Form1";
inline constexpr char kFormCaption[] = VANTREL_FORM_CAPTION;
// The program's title: its taskbar entry and the caption of its message box.
inline constexpr char kApplicationTitle[] = VANTREL_APPLICATION_TITLE;
inline constexpr Box kClientArea = {0, 0, 321, 239};

// The face the form was laid out for, 8 points at 96 dots per inch: 11 pixels. The controls
// use the same face and size.
inline constexpr char kFontFace[] = "MS Sans Serif";
inline constexpr int kFontPixelHeight = 11;

inline constexpr int kMemoLimit = 480;  // characters in the memo
inline constexpr char kPortUnavailable[] = "Port unavailable. Please try another";
inline constexpr char kHint[] =
    "Type text and press Send. To send by ASCII code, type <#> where # is the code (0-255).";
// The hyperlink label's caption and the address it opens.
inline constexpr char kMakerUrl[] = VANTREL_MAKER_URL;

// The rates in the order the group lists them, which is the order of the item indexes.
inline constexpr const char* kBaudRateItems[] = {"9600", "4800", "2400", "1200"};
inline constexpr const char* kCommPortItems[] = {"1", "2", "3", "4", "5", "6", "7", "8"};

// The form's controls by their names.
struct Form1Controls {
  ControlDescription baudRate;
  ControlDescription commPort;
  ControlDescription clearMemo;
  ControlDescription Memo1;
  ControlDescription Send;
  ControlDescription Label1;
  ControlDescription URLLabel1;
};

inline constexpr Form1Controls kForm1 = {
    .baudRate =
        {"baudRate", ControlKind::kRadioGroup, {8, 8, 129, 65}, "Baud Rate", 0, kBaudRateItems, 2},
    .commPort = {"commPort",
                 ControlKind::kRadioGroup,
                 {152, 8, 161, 65},
                 "Comm Port",
                 1,
                 kCommPortItems,
                 4},
    .clearMemo = {"clearMemo",
                  ControlKind::kCheckBox,
                  {16, 160, 201, 17},
                  "Clear text box after sending data.",
                  2},
    .Memo1 = {"Memo1", ControlKind::kMemo, {8, 88, 305, 65}, "", 3},
    .Send = {"Send", ControlKind::kPushButton, {232, 176, 75, 25}, "Sen&d", 4},
    .Label1 = {"Label1", ControlKind::kLabel, {16, 184, 183, 39}, kHint, kNoTabStop},
    .URLLabel1 = {"URLLabel1", ControlKind::kUrlLabel, {224, 216, 85, 13}, kMakerUrl, kNoTabStop},
};

// All of the form's controls: those the keyboard visits, in their tab order, then the labels.
inline constexpr std::array<ControlDescription, 7> kForm1Controls = {
    kForm1.baudRate, kForm1.commPort, kForm1.clearMemo, kForm1.Memo1,
    kForm1.Send,     kForm1.Label1,   kForm1.URLLabel1,
};

// How many controls the keyboard visits: the first ones of kForm1Controls.
constexpr int TabStopCount() {
  int count = 0;
  for (const ControlDescription& control : kForm1Controls) {
    if (control.tab_order != kNoTabStop) ++count;
  }
  return count;
}

// The value of an item written in decimal digits, or -1 when it is not one.
constexpr int DecimalValue(std::string_view digits) {
  if (digits.empty()) return -1;
  int value = 0;
  for (const char digit : digits) {
    if (digit < '0' || digit > '9') return -1;
    value = value * 10 + (digit - '0');
  }
  return value;
}

// The box of item index of a radio group, relative to the group's top left corner. The items
// fill each column from top to bottom before the next column starts, and are spaced as a
// classic Windows radio group spaces them: equal columns across the group less a 5-pixel
// border, equal rows below the caption. caption_height: the height of a line of the group's
// font.
constexpr Box RadioItemBox(const ControlDescription& group, int index, int caption_height) {
  const int count = static_cast<int>(group.items.size());
  const int rows = (count + group.columns - 1) / group.columns;
  const int column_width = (group.box.width - 10) / group.columns;
  const int free_height = group.box.height - caption_height - 5;
  const int row_height = free_height / rows;
  const int top = caption_height + 1 + (free_height % rows) / 2;
  return {8 + (index / rows) * column_width, top + (index % rows) * row_height, column_width,
          row_height};
}

namespace form1_checks {

constexpr bool TabStopsComeFirstInTheirOrder() {
  const auto& controls = kForm1Controls;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const bool stop = static_cast<int>(i) < TabStopCount();
    if (controls[i].tab_order != (stop ? static_cast<int>(i) : kNoTabStop)) return false;
  }
  return true;
}

// Item i of the port group is port i + 1, and there is an item for every port of the link.
constexpr bool PortItemsAreTheLinkPorts() {
  if (std::size(kCommPortItems) != static_cast<std::size_t>(kPortCount)) return false;
  for (std::size_t i = 0; i < std::size(kCommPortItems); ++i) {
    if (DecimalValue(kCommPortItems[i]) != static_cast<int>(i) + 1) return false;
  }
  return true;
}

// Every rate of the link appears once among the rate items, and nothing else does.
constexpr bool RateItemsAreTheLinkRates() {
  if (std::size(kBaudRateItems) != std::size(kBaudRates)) return false;
  for (const int32_t rate : kBaudRates) {
    int found = 0;
    for (const char* item : kBaudRateItems) {
      if (DecimalValue(item) == rate) ++found;
    }
    if (found != 1) return false;
  }
  return true;
}

static_assert(TabStopsComeFirstInTheirOrder());
static_assert(PortItemsAreTheLinkPorts());
static_assert(RateItemsAreTheLinkRates());

}  // namespace form1_checks

}  // namespace vantrel::app
