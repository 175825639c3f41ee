// The program's one window: baud rate, port, the text to send and the Send button.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QWidget>

#include "memo_box.h"
#include "send_press.h"
#include "vantrel_version.h"

namespace vantrel::app {

// The title of the program: its launcher entry and the caption of its message box. The window's
// own caption differs from it in the last letter.
inline constexpr char16_t kApplicationTitle[] = u"" VANTREL_APPLICATION_TITLE;
inline constexpr char16_t kWindowCaption[] = u"" VANTREL_FORM_CAPTION;
inline constexpr char16_t kPortUnavailable[] = u"Port unavailable. Please try another";

// The face and size the window was laid out for, with faces of similar width after it for
// systems that do not have it.
QFont WindowFont();

// The main window. Its controls carry the object names baudRate, commPort, clearMemo, Memo1,
// Send, Label1 and URLLabel1.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // calls: the library functions that a press of Send uses.
  explicit TForm1(LibraryCalls calls = {}, QWidget* parent = nullptr);

  void EmptyMemo() { memo_->clear(); }

  // Opens the chosen port, sends the memo's text and closes the port again; reports a port that
  // does not open in a modal message box.
  void SendClick();

 private:
  void ShowPortUnavailable();

  LibraryCalls calls_;
  QButtonGroup* baud_rate_ = nullptr;
  QButtonGroup* comm_port_ = nullptr;
  QCheckBox* clear_memo_ = nullptr;
  MemoBox* memo_ = nullptr;
};

}  // namespace vantrel::app
