#pragma once

#include "OlvarUI/Components/GrowingTextEdit.h"

// The composer's field: Return submits, Shift+Return starts a new line, and a Return that ends an
// input-method composition only ends the composition.
class ChatComposerField : public GrowingTextEdit
{
    Q_OBJECT

public:
    explicit ChatComposerField(QWidget *parent = nullptr);

    bool isComposing() const { return m_composing; }

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    bool m_composing = false;
};
