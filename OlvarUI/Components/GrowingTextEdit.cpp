/*
 * Keeps a text field exactly as high as its wrapped text, within a range of lines. Changes of the
 * document's size, the field's width and its font all end in fitHeight, which fixes the widget's
 * height and tells the parent layout about it.
 */
#include "OlvarUI/Components/GrowingTextEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

GrowingTextEdit::GrowingTextEdit(int minLines, int maxLines, bool singleParagraph, QWidget *parent)
    : QTextEdit(parent)
    , m_minLines(minLines)
    , m_maxLines(maxLines)
    , m_singleParagraph(singleParagraph)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without a margin the document's height is that of its lines alone, which is what heightFor
    // reckons with.
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &GrowingTextEdit::fitHeight);
    fitHeight();
}

void GrowingTextEdit::setTextIfChanged(const QString &text)
{
    if (toPlainText() == text)
        return;
    setPlainText(text);
}

int GrowingTextEdit::heightFor(int lines) const
{
    const QFontMetricsF metrics(font());
    // The same 2 pixels are added in fitHeight, so the limits and the content compare alike: 3
    // lines of 16.5 give 50 + 2 = 52.
    return int(std::ceil(metrics.lineSpacing() * lines)) + 2;
}

QSize GrowingTextEdit::sizeHint() const
{
    return QSize(200, height() > 0 ? height() : heightFor(m_minLines));
}

void GrowingTextEdit::fitHeight()
{
    const qreal content = document()->size().height() + 2;
    // std::clamp needs its lower limit not to exceed the upper one, so the least number of lines
    // must not be above the most.
    const int wanted = std::clamp(int(std::ceil(content)), heightFor(m_minLines), heightFor(m_maxLines));
    // A new height brings a resize event, which calls this method again; the comparison ends that
    // round.
    if (wanted != height()) {
        setFixedHeight(wanted);
        updateGeometry();
    }
}

void GrowingTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_singleParagraph && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->ignore();
        focusNextChild();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void GrowingTextEdit::insertFromMimeData(const QMimeData *source)
{
    // Pasted and dropped text arrives here without passing keyPressEvent, so line breaks have to
    // be replaced here too.
    QString text = source->text();
    if (m_singleParagraph)
        text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    insertPlainText(text);
}

void GrowingTextEdit::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // The text must wrap at the new width before its height is read.
    document()->setTextWidth(viewport()->width());
    fitHeight();
}

void GrowingTextEdit::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitHeight();
}
