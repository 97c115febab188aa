/*
 * Loads a checklist and its templates through a backend that hides the checklist table, and
 * expects the store to turn unavailable without showing an error.
 */
#include "CardStoresBackend.h"
#include "HiddenObjectBackend.h"

#include "OlvarData/CardChecklist/CardChecklistStore.h"

#include <QTest>

class TestChecklistUnavailable : public QObject
{
    Q_OBJECT

private slots:
    void aBackendWithoutTheChecklistHidesItQuietly()
    {
        HiddenObjectBackend backend("checklist-missing", "planner_card_checklist_items");
        // The card comes from the full backend, so the hidden table is the one thing amiss.
        CardChecklistStore store(backend.lacking, backend.full.user.id, CardStoresBackend::newCard(backend.full),
                                 std::nullopt);
        await(store.load());
        QVERIFY(store.isUnavailable());
        QVERIFY(!store.isLoaded());
        QVERIFY(!store.lastError());
        await(store.loadTemplates());
        QVERIFY(!store.templatesLoaded());
        QVERIFY(!store.lastError());
    }
};

QTEST_GUILESS_MAIN(TestChecklistUnavailable)
#include "tst_checklistunavailable.moc"
