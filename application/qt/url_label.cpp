#include "url_label.h"

#include <QDesktopServices>
#include <QMouseEvent>

namespace vantrel::app {

UrlLabel::UrlLabel(const QString& address, QWidget* parent)
    : QLabel(address, parent),
      address_(address),
      opener_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
  // Plain text: the address is shown as it is, never read as markup.
  setTextFormat(Qt::PlainText);
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  setCursor(Qt::PointingHandCursor);
  // The label's width is fixed; a long address is cut off there, and shown whole on hover.
  setToolTip(address);
  setFocusPolicy(Qt::NoFocus);
  SetColour(kNormalColour);
}

void UrlLabel::SetColour(const QColor& colour) {
  QPalette shown = palette();
  shown.setColor(QPalette::WindowText, colour);
  setPalette(shown);
}

void UrlLabel::enterEvent(QEnterEvent* event) {
  if (!pressed_) SetColour(kHoverColour);
  QLabel::enterEvent(event);
}

void UrlLabel::leaveEvent(QEvent* event) {
  SetColour(kNormalColour);
  QLabel::leaveEvent(event);
}

void UrlLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = true;
  SetColour(kPressedColour);
  event->accept();
}

void UrlLabel::mouseMoveEvent(QMouseEvent* event) {
  // The label holds the mouse while a button is down, so leaving it shows up as moves outside.
  if (pressed_) {
    SetColour(rect().contains(event->position().toPoint()) ? kPressedColour : kNormalColour);
  }
  QLabel::mouseMoveEvent(event);
}

void UrlLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_) {
    QLabel::mouseReleaseEvent(event);
    return;
  }
  if (event->buttons() != Qt::NoButton) return;  // another button is still held
  pressed_ = false;
  const bool inside = rect().contains(event->position().toPoint());
  SetColour(inside ? kHoverColour : kNormalColour);
  event->accept();
  if (inside) opener_(address_);
}

}  // namespace vantrel::app
