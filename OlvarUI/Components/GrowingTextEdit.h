#pragma once

#include <QTextEdit>

// A plain-text field that grows with its lines between a least and a most number of lines and
// scrolls beyond. A single-paragraph field (a title) takes no line breaks.
class GrowingTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    GrowingTextEdit(int minLines, int maxLines, bool singleParagraph, QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }
    // Replaces the text only when it differs, so the caret stays where the user left it.
    void setTextIfChanged(const QString &text);
    void setPlaceholder(const QString &text) { setPlaceholderText(text); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fitHeight();
    int heightFor(int lines) const;

    int m_minLines;
    int m_maxLines;
    bool m_singleParagraph;
};
