#include "memo_box.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

#include "memo_text.h"

namespace vantrel::app {

MemoBox::MemoBox(qsizetype limit, QWidget* parent) : QPlainTextEdit(parent), limit_(limit) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab leaves the box for the next control, as it does from every other control of the window.
  setTabChangesFocus(true);
}

std::string MemoBox::Bytes() const {
  // The raw text keeps no-break spaces, which toPlainText would turn into spaces; its blocks are
  // separated by paragraph separators, which MemoBytes turns into CR LF.
  return MemoBytes(document()->toRawText());
}

qsizetype MemoBox::Room() const {
  const qsizetype kept =
      MemoLength(document()->toRawText()) - MemoLength(textCursor().selectedText());
  return limit_ - kept;
}

void MemoBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Taken here, so that it neither breaks the line nor reaches a button of the window.
    event->accept();
    return;
  }
  // The same test that the text control applies before it inserts a key's text.
  const QString typed = event->text();
  if (!typed.isEmpty() && (typed.front().isPrint() || typed.front() == u'\t')) {
    const QString fitted = FitMemoText(typed, Room());
    if (fitted.size() != typed.size()) {
      if (!fitted.isEmpty()) insertPlainText(fitted);
      event->accept();
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

void MemoBox::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  const QString fitted = FitMemoText(commit, Room());
  if (fitted.size() == commit.size()) {
    QPlainTextEdit::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent shortened(event->preeditString(), event->attributes());
  shortened.setCommitString(fitted, event->replacementStart(), event->replacementLength());
  QPlainTextEdit::inputMethodEvent(&shortened);
  event->accept();
}

void MemoBox::insertFromMimeData(const QMimeData* source) {
  // Pasted and dropped text arrives here; what does not fit is cut off, as typing refuses it.
  if (source == nullptr || !source->hasText()) return;
  const QString fitted = FitMemoText(source->text(), Room());
  if (fitted.isEmpty()) return;
  insertPlainText(fitted);
  ensureCursorVisible();
}

}  // namespace vantrel::app
