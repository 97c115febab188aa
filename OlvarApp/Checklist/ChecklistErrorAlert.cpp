#include "OlvarApp/Checklist/ChecklistErrorAlert.h"

#include "OlvarData/CardChecklist/CardChecklistStore.h"

void showChecklistError(QPointer<QMessageBox> &alert, CardChecklistStore *store, const QString &title,
                        QWidget *parent)
{
    const std::optional<QString> error = store ? store->lastError() : std::nullopt;
    if (!error) {
        if (alert)
            alert->close();
        return;
    }
    if (alert) {
        alert->setText(*error);
        return;
    }
    alert = new QMessageBox(QMessageBox::Warning, title, *error, QMessageBox::NoButton, parent);
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<CardChecklistStore> owner(store);
    QObject::connect(alert, &QMessageBox::finished, store, [owner] {
        if (owner)
            owner->setLastError(std::nullopt);
    });
    alert->open();
}
