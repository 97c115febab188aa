/*
 * Hands the store's last error to the section alert with a callback that clears it, through a
 * guarded pointer because the store may be gone by then.
 */
#include "OlvarApp/Checklist/ChecklistErrorAlert.h"

#include "OlvarApp/SectionLook/SectionAlerts.h"
#include "OlvarData/CardChecklist/CardChecklistStore.h"

void showChecklistError(QPointer<QMessageBox> &alert, CardChecklistStore *store, const QString &title,
                        QWidget *parent)
{
    const QPointer<CardChecklistStore> owner(store);
    showSectionError(alert, store ? store->lastError() : std::nullopt, title, store, [owner] {
        if (owner)
            owner->setLastError(std::nullopt);
    }, parent);
}
