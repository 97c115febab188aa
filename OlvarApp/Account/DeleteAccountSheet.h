#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QAbstractButton;
class QWidget;

// The last step before an account is deleted for good: the user ticks an acknowledgement and types
// "DELETE". The sheet knows nothing of how deletion works; its caller hands it the deletion
// (nothing back when the account is gone, else the sentence to show) and the way to close it.
class DeleteAccountSheet : public QDialog
{
    Q_OBJECT

public:
    using DeleteAction = std::function<QCoro::Task<std::optional<QString>>()>;
    using CloseAction = std::function<void()>;

    DeleteAccountSheet(std::optional<QString> email, DeleteAction onDelete, CloseAction onClose,
                       QWidget *parent = nullptr);

    // "DELETE" in any case, with white space around it.
    static bool wordMatches(const QString &typed);

    bool isAcknowledged() const { return m_acknowledged; }
    bool canDelete() const;
    bool isDeleting() const { return m_deleting; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    void toggleAcknowledged();
    void startDeletion();
    void reject() override;

    QLineEdit *confirmField() const { return m_field; }
    QAbstractButton *deleteButton() const { return m_delete; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QWidget *fieldFrame() const { return m_fieldFrame; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void refresh();

    DeleteAction m_onDelete;
    CloseAction m_onClose;
    bool m_acknowledged = false;
    bool m_deleting = false;
    std::optional<QString> m_errorMessage;

    QAbstractButton *m_acknowledge = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_fieldFrame = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_error = nullptr;
    QAbstractButton *m_delete = nullptr;
    QAbstractButton *m_cancel = nullptr;
};
