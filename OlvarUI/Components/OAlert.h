#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;

// The application's one alert and confirmation: a title and a message drawn inside its own body,
// framed even where no window manager draws a frame, over its window (window-modal) and sized to
// its texts so that no label is ever cut. Its buttons each carry a role: the default one answers
// Enter, the cancel one answers Escape and any other closing, and the destructive one is drawn in
// the destructive colour and is never the default. Titles, messages and labels are plain text:
// they may hold the user's own names.
class OAlert : public QDialog
{
    Q_OBJECT

public:
    enum class Role { Default, Cancel, Destructive };

    OAlert(const QString &title, const QString &message, QWidget *parent = nullptr);

    QString title() const;
    QString message() const;
    void setMessage(const QString &message);

    // Buttons sit in a row, cancel first; a row too wide for the alert stacks them instead.
    QPushButton *addButton(const QString &text, Role role);
    // A text field under the message, such as the one that asks for a word before a deletion.
    QLineEdit *addField(const QString &placeholder);

    // Makes another button than the usual one answer Enter, such as the cancel button of a question
    // that should not go ahead by a stray Enter. A destructive button never does.
    void setDefaultButton(QPushButton *button);

    QList<QPushButton *> buttons() const { return m_buttons; }
    Role role(const QAbstractButton *button) const;
    // The first button with the role, or none.
    QPushButton *button(Role role) const;
    // The button that closed the alert (the cancel one when it closed otherwise), or none yet.
    QAbstractButton *clickedButton() const { return m_clicked; }

    // A closing by Escape or by the window's close button presses the cancel button; close() from
    // the program (the alert's reason went away) closes it without pressing any.
    void reject() override;

    // An alert with one "OK" in the cancel role, opened; `closed` runs after any closing.
    static OAlert *notice(QWidget *parent, const QString &title, const QString &message,
                          std::function<void()> closed = {});
    // A confirmation with the action's button and `cancel`, opened; `confirmed` runs after it
    // closed by the action's button, and never after any other closing.
    static OAlert *confirm(QWidget *parent, const QString &title, const QString &message, const QString &action,
                           Role actionRole, std::function<void()> confirmed,
                           const QString &cancel = QStringLiteral("Cancel"));
    // The one alert of a screen bound to its error text: the text verbatim with "OK"; a new text
    // replaces the one shown and none closes it. `closed` runs after any closing while `context`
    // lives (it sets the screen's error back to none).
    static void showError(QPointer<OAlert> &shown, const std::optional<QString> &error, const QString &title,
                          QObject *context, std::function<void()> closed, QWidget *parent);

signals:
    void buttonClicked(QAbstractButton *button);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void press(QPushButton *button);
    void chooseDefault();
    QPushButton *defaultButton() const;
    void retint();
    void arrange();

    QLabel *m_title;
    QLabel *m_message;
    QList<QLineEdit *> m_fields;
    QList<QPushButton *> m_buttons;
    QAbstractButton *m_clicked = nullptr;
    QPushButton *m_preferredDefault = nullptr;
    bool m_dismissing = false;
};
