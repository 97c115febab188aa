#pragma once

#include <QPointer>
#include <QTextEdit>

class ScriptEditorController;

// A view of a controller's script text. Every way text can change here passes one edit gate:
// keys, input methods, paste, drop and the X selection, so that placeholders stay whole, pasted
// rich text arrives as plain text and images go to the image input.
class ScriptTextView : public QTextEdit
{
    Q_OBJECT

public:
    ScriptTextView(ScriptEditorController *controller, QWidget *parent = nullptr);

    ScriptEditorController *controller() const { return m_controller; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setMinimumEditorHeight(int height);

    // The image formats accepted from the clipboard and drops, in order of preference.
    static const QStringList &imageMimeTypes();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void dropEvent(QDropEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool replaceSelection(const QString &text);
    bool deleteRange(int from, int to);
    std::optional<int> checkboxAt(const QPoint &point) const;
    void fitHeight();

    QPointer<ScriptEditorController> m_controller;
    int m_minHeight = 120;
};
