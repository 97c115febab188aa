#pragma once

#include <QObject>
#include <QTextObjectInterface>

class ScriptEditorController;

// Draws the placeholders of blocks the editor does not edit: the preview of an image figure once
// it has loaded, else a chip naming what stands there.
class ScriptPlaceholderObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit ScriptPlaceholderObject(ScriptEditorController *controller);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

    // A preview fits 280 × 240 and is never enlarged.
    static QSizeF previewSize(QSizeF image);

private:
    QPixmap previewFor(const QTextFormat &format) const;
    static QSizeF chipSize(bool figure);

    ScriptEditorController *m_controller;
};
