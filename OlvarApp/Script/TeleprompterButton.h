#pragma once

#include <QAbstractButton>

#include <optional>

// The pill in the script field's header that opens the teleprompter. A script with nothing to
// read shows no pill; its blocks are worked out only when the HTML changes.
class TeleprompterButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TeleprompterButton(QWidget *parent = nullptr);

    void setHTML(const QString &html);
    bool hasContent() const { return m_hasContent; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_html;
    bool m_hasContent = false;
};
