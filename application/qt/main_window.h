// The program's one window: baud rate, port, the text to send and the Send button.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QPushButton>
#include <QWidget>

#include "form1_description.h"
#include "memo_box.h"
#include "send_press.h"

namespace vantrel::app {

// The face and size the window was laid out for, with faces of similar width after it for
// systems that do not have it.
QFont WindowFont();

// The main window, built from the form's description. Its controls carry the object names the
// description gives them: baudRate, commPort, clearMemo, Memo1, Send, Label1 and URLLabel1.
// Beyond the form, each port's button has its device as a tooltip (PortDeviceText), and a port
// that does not open leaves the reason on standard error and as the Send button's status tip.
class TForm1 : public QWidget, private SendPressForm {
  Q_OBJECT

 public:
  // calls: the library functions that a press of Send uses.
  explicit TForm1(LibraryCalls calls = {}, QWidget* parent = nullptr);

  void EmptyMemo() override { Memo1->clear(); }

  // Opens the chosen port, sends the memo's text and closes the port again; reports a port that
  // does not open in a modal message box, after writing why (OpenFailureText) to standard error
  // and to the Send button's status tip. A press that opens its port clears the status tip.
  void SendClick();

 private:
  // What a press reads of the form and does to it.
  int PortIndex() override { return commPort->checkedId(); }
  int RateIndex() override { return baudRate->checkedId(); }
  std::string MemoText() override { return Memo1->Bytes(); }
  bool ClearMemoTicked() override { return clearMemo->isChecked(); }
  void ShowPortUnavailable() override;

  LibraryCalls calls_;
  // The form's controls that a press reads, by their names in the form.
  QButtonGroup* baudRate = nullptr;
  QButtonGroup* commPort = nullptr;
  QCheckBox* clearMemo = nullptr;
  MemoBox* Memo1 = nullptr;
  QPushButton* Send = nullptr;
};

}  // namespace vantrel::app
