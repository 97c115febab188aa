#pragma once

#include <QTextEdit>

// The body of a note: plain text only, whatever is pasted or dropped (formatting and pictures are
// refused, their text kept), with 3 pixels between lines. A rich text editor in plain text use: the
// plain text editor's layout ignores a line's spacing.
class NoteBodyEdit : public QTextEdit
{
    Q_OBJECT

public:
    static constexpr qreal lineSpacing = 3;

    explicit NoteBodyEdit(QWidget *parent = nullptr);
    // Replaces the text and gives every line the body's spacing.
    void setBody(const QString &text);

    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void spaceLines();
    void setTabWidth();
};
