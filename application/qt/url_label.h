// A hyperlink label: the address underlined in blue, red while a mouse button is held on it,
// and opened in the desktop's browser by a click that is released on the label.
#pragma once

#include <QColor>
#include <QLabel>
#include <QUrl>
#include <functional>

namespace vantrel::app {

class UrlLabel : public QLabel {
  Q_OBJECT

 public:
  using Opener = std::function<void(const QUrl&)>;

  static inline const QColor kNormalColour{Qt::blue};
  static inline const QColor kHoverColour{Qt::blue};
  static inline const QColor kPressedColour{Qt::red};

  // Shows address as the caption and opens it when clicked.
  explicit UrlLabel(const QString& address, QWidget* parent = nullptr);

  // Replaces what opens the address (QDesktopServices::openUrl unless replaced). The desktop's
  // result is not looked at, so the opener returns nothing.
  void setOpener(Opener opener) { opener_ = std::move(opener); }

  QColor colour() const { return palette().color(QPalette::WindowText); }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetColour(const QColor& colour);

  QUrl address_;
  Opener opener_;
  bool pressed_ = false;
};

}  // namespace vantrel::app
