#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class OCapsuleButton;
class OSymbolButton;
class QLabel;
class QLineEdit;
class QAbstractButton;

// The one-line task entry. Return or Add clears the field at once and hands the trimmed title to
// the caller's add routine, so the next title can be typed while the add runs. When the add fails
// the title comes back into the field if it is still empty, and a failure line says what happened.
// With a tap action it is drawn as a button that only calls that action.
class QuickAddField : public QWidget
{
    Q_OBJECT

public:
    // Calls `done(true)` once the task exists, `done(false)` when it could not be added; `done`
    // may be called later, from the event loop.
    using AddRoutine = std::function<void(const QString &title, std::function<void(bool)> done)>;

    QuickAddField(const QString &placeholder, AddRoutine onAdd, QWidget *parent = nullptr);
    // The tap form: a button showing the placeholder.
    QuickAddField(const QString &placeholder, std::function<void()> onTap, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    bool isFieldFocused() const;
    void setFieldFocused(bool focused);
    bool hasFailed() const { return m_failed; }
    QString failureText() const;
    bool canSubmit() const;
    // The entry form's hint, for a caller whose target day changes.
    void setPlaceholder(const QString &placeholder);
    QString placeholder() const;
    QLineEdit *lineEdit() const { return m_field; }

    static QString failureLine(const std::optional<QString> &lostTitle);

signals:
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void submit();
    void refresh();
    void showFailure(const std::optional<QString> &lostTitle);

    AddRoutine m_onAdd;
    std::function<void()> m_onTap;
    QWidget *m_row = nullptr;
    OSymbolButton *m_plus = nullptr;
    QLineEdit *m_field = nullptr;
    OCapsuleButton *m_add = nullptr;
    QLabel *m_failure = nullptr;
    QAbstractButton *m_tapButton = nullptr;
    bool m_failed = false;
};
