#include "main_window.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <cerrno>
#include <cstdio>

#include "port_devices.h"
#include "url_label.h"

namespace vantrel::app {
namespace {

QString Text(const char* text) {
  return QString::fromLatin1(text);
}

QRect Geometry(const Box& box) {
  return {box.left, box.top, box.width, box.height};
}

// Gives control the name and the box that the description gives it.
template <typename Widget>
Widget* Placed(Widget* control, const ControlDescription& description) {
  control->setObjectName(Text(description.name));
  control->setGeometry(Geometry(description.box));
  return control;
}

// A group of radio buttons laid out as the description's items, with the item indexes as ids.
QButtonGroup* MakeRadioGroup(QWidget* window, const ControlDescription& description) {
  auto* box = Placed(new QGroupBox(Text(description.text), window), description);
  auto* group = new QButtonGroup(box);
  const int caption_height = QFontMetrics(box->font()).height();
  for (int i = 0; i < static_cast<int>(description.items.size()); ++i) {
    auto* button = new QRadioButton(Text(description.items[i]), box);
    button->setGeometry(Geometry(RadioItemBox(description, i, caption_height)));
    group->addButton(button, i);
  }
  group->button(0)->setChecked(true);

  // Tab reaches a group once, at its selected item; the arrow keys move within it.
  const auto keep_tab_stop = [group] {
    for (QAbstractButton* button : group->buttons()) {
      button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
  };
  keep_tab_stop();
  QObject::connect(group, &QButtonGroup::idToggled, box, keep_tab_stop);
  return group;
}

}  // namespace

QFont WindowFont() {
  QFont font;
  font.setFamilies({Text(kFontFace), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                    QStringLiteral("Arial"), QStringLiteral("DejaVu Sans Condensed")});
  font.setStyleHint(QFont::SansSerif);
  // In pixels, because the layout is in pixels.
  font.setPixelSize(kFontPixelHeight);
  return font;
}

TForm1::TForm1(LibraryCalls calls, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      calls_(calls) {
  const QSize client_size(kClientArea.width, kClientArea.height);
  setObjectName(Text(kFormName));
  setWindowTitle(Text(kFormCaption));
  setFont(WindowFont());
  setFixedSize(client_size);

  // Created in tab order, which Qt takes as the focus chain.
  baudRate = MakeRadioGroup(this, kForm1.baudRate);
  commPort = MakeRadioGroup(this, kForm1.commPort);
  for (QAbstractButton* button : commPort->buttons()) {
    button->setToolTip(PortDeviceText(PortFromChoice(commPort->id(button))));
  }

  clearMemo = Placed(new QCheckBox(Text(kForm1.clearMemo.text), this), kForm1.clearMemo);

  Memo1 = Placed(new MemoBox(kMemoLimit, this), kForm1.Memo1);

  Send = Placed(new QPushButton(Text(kForm1.Send.text), this), kForm1.Send);
  Send->setAutoDefault(false);
  Send->setDefault(false);
  connect(Send, &QPushButton::clicked, this, &TForm1::SendClick);

  auto* hint = Placed(new QLabel(Text(kForm1.Label1.text), this), kForm1.Label1);
  hint->setTextFormat(Qt::PlainText);
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* link = Placed(new UrlLabel(Text(kForm1.URLLabel1.text), this), kForm1.URLLabel1);
  link->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  if (const QScreen* shown_on = screen()) {
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, client_size,
                                    shown_on->availableGeometry()));
  }
}

void TForm1::SendClick() {
  Send->setStatusTip(QString());
  RunSendPress(*this, calls_);
}

void TForm1::ShowPortUnavailable() {
  // First, before any call can change errno.
  const int error = errno;
  const QString reason = OpenFailureText(PortFromChoice(PortIndex()), error);
  std::fprintf(stderr, "vantrelw: %s\n", reason.toLocal8Bit().constData());
  Send->setStatusTip(reason);

  // No parent: Qt centres a box without one on the screen rather than over the window.
  QMessageBox box(QMessageBox::NoIcon, Text(kApplicationTitle), Text(kPortUnavailable),
                  QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace vantrel::app
