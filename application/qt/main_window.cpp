#include "main_window.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>

#include "url_label.h"
#include "vantrel_version.h"

namespace vantrel::app {
namespace {

constexpr QSize kClientSize{321, 239};

// A group of radio buttons that fill each column from top to bottom before the next column
// starts. Items are spaced as a classic Windows radio group spaces them: equal columns across
// the box less a 5-pixel border, equal rows below the caption. Ids are the item indexes.
QButtonGroup* MakeRadioGroup(QWidget* window, const char* name, const QString& caption,
                             const QRect& geometry, const QStringList& items, int columns) {
  auto* box = new QGroupBox(caption, window);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(geometry);
  auto* group = new QButtonGroup(box);

  const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
  const int caption_height = QFontMetrics(box->font()).height();
  const int column_width = (geometry.width() - 10) / columns;
  const int free_height = geometry.height() - caption_height - 5;
  const int row_height = free_height / rows;
  const int top = caption_height + 1 + (free_height % rows) / 2;
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], box);
    button->setGeometry(8 + (i / rows) * column_width, top + (i % rows) * row_height, column_width,
                        row_height);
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
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                    QStringLiteral("Arial"), QStringLiteral("DejaVu Sans Condensed")});
  font.setStyleHint(QFont::SansSerif);
  // 8 points at 96 dots per inch, in pixels, because the layout is in pixels.
  font.setPixelSize(11);
  return font;
}

TForm1::TForm1(LibraryCalls calls, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      calls_(calls) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf16(kWindowCaption));
  setFont(WindowFont());
  setFixedSize(kClientSize);

  // Created in tab order, which Qt takes as the focus chain.
  baud_rate_ = MakeRadioGroup(this, "baudRate", QStringLiteral("Baud Rate"), {8, 8, 129, 65},
                              {QStringLiteral("9600"), QStringLiteral("4800"),
                               QStringLiteral("2400"), QStringLiteral("1200")},
                              2);
  QStringList ports;
  for (int port = 1; port <= kPortCount; ++port) ports << QString::number(port);
  comm_port_ =
      MakeRadioGroup(this, "commPort", QStringLiteral("Comm Port"), {152, 8, 161, 65}, ports, 4);

  clear_memo_ = new QCheckBox(QStringLiteral("Clear text box after sending data."), this);
  clear_memo_->setObjectName(QStringLiteral("clearMemo"));
  clear_memo_->setGeometry(16, 160, 201, 17);

  memo_ = new MemoBox(kMemoLimit, this);
  memo_->setObjectName(QStringLiteral("Memo1"));
  memo_->setGeometry(8, 88, 305, 65);

  auto* send = new QPushButton(QStringLiteral("Sen&d"), this);
  send->setObjectName(QStringLiteral("Send"));
  send->setGeometry(232, 176, 75, 25);
  send->setAutoDefault(false);
  send->setDefault(false);
  connect(send, &QPushButton::clicked, this, &TForm1::SendClick);

  auto* hint = new QLabel(QStringLiteral("Type text and press Send. To send by ASCII code, type "
                                         "<#> where # is the code (0-255)."),
                          this);
  hint->setObjectName(QStringLiteral("Label1"));
  hint->setTextFormat(Qt::PlainText);
  hint->setWordWrap(true);
  hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  hint->setGeometry(16, 184, 183, 39);

  auto* link = new UrlLabel(QStringLiteral(VANTREL_MAKER_URL), this);
  link->setObjectName(QStringLiteral("URLLabel1"));
  link->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  link->setGeometry(224, 216, 85, 13);

  if (const QScreen* shown_on = screen()) {
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, kClientSize,
                                    shown_on->availableGeometry()));
  }
}

void TForm1::SendClick() {
  if (!RunSendPress(comm_port_->checkedId(), baud_rate_->checkedId(), memo_->Bytes(), calls_)) {
    ShowPortUnavailable();
    return;
  }
  if (clear_memo_->isChecked()) memo_->clear();
}

void TForm1::ShowPortUnavailable() {
  // No parent: Qt centres a box without one on the screen rather than over the window.
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf16(kApplicationTitle),
                  QString::fromUtf16(kPortUnavailable), QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace vantrel::app
