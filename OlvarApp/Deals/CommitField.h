#pragma once

#include <QFont>
#include <QWidget>

#include <optional>

class QLineEdit;
class GrowingTextEdit;

// A deal's text field that keeps its own draft and sends it on Return (one line) or when it loses
// focus, never per keystroke; a draft equal to the value sends nothing. A value that changes while
// the field has focus leaves the typing alone.
class CommitField : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Text, Email, Phone };

    struct Config
    {
        QString label; // accessible name; nothing visible
        QString placeholder;
        std::optional<QString> systemImage;
        QFont font;
        Kind kind = Kind::Text;
        bool multiline = false;
    };

    CommitField(Config config, QString value, QWidget *parent = nullptr);

    const QString &value() const { return m_value; }
    // The caller's value; the draft follows it while the field is not focused.
    void setValue(const QString &value);
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    void setPlaceholder(const QString &placeholder);
    QString draft() const;
    void setDraft(const QString &text);
    bool isFocused() const;
    QWidget *editor() const;

    // Sends the draft when the field is editable and the draft differs from the value.
    void commit();
    // Once a commit has been answered: an unfocused field shows the stored value again, so text
    // the store refused or tidied does not linger and resend at every focus loss.
    void settle();

signals:
    void committed(const QString &draft);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Config m_config;
    QString m_value;
    bool m_editable = true;
    QLineEdit *m_line = nullptr;
    GrowingTextEdit *m_text = nullptr;
};
