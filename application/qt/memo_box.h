// The window's text box: several lines that wrap, a length limit that typing and pasting both
// keep, and an Enter key that inserts nothing.
#pragma once

#include <QPlainTextEdit>

namespace vantrel::app {

class MemoBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  // limit: the most the box holds, measured as MemoLength measures it.
  explicit MemoBox(qsizetype limit, QWidget* parent = nullptr);

  // The text as the library receives it (see MemoBytes).
  std::string Bytes() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  // How much more the box takes once the selection, which an insertion replaces, is gone.
  qsizetype Room() const;

  qsizetype limit_;
};

}  // namespace vantrel::app
