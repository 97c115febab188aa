// The sync line's review menu: a change the backend refused is named with its reason, and the user
// can send it again or, once confirmed, let it go.

#include "OlvarApp/Shell/SyncReviewMenu.h"

#include "OlvarData/Cache/JSONDiskCache.h"
#include "OlvarData/PendingOps/PendingOps.h"
#include "OlvarData/PendingOps/RefusedOps.h"
#include "OlvarUI/Components/OAlert.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

namespace {

PlannerCard syncReviewCard(const QString &id, const QString &title)
{
    return PlannerCard::temp(id, QStringLiteral("board"), QStringLiteral("u"), std::nullopt, title, CardStatus::idea(),
                             0, ContentPlatform::Youtube, CardPriority::Normal, QStringLiteral("2030-01-01T00:00:00Z"),
                             QStringLiteral("2030-01-01T00:00:00Z"));
}

QAction *syncReviewAction(QMenu &menu, const QString &text, int nth)
{
    int seen = 0;
    for (QAction *action : menu.actions()) {
        if (action->text() == text && seen++ == nth)
            return action;
    }
    return nullptr;
}

} // namespace

class TestSyncReview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void aRefusedChangeIsSentAgainOrLetGo()
    {
        RefusedOps::save({RefusedOp{PendingOp::card(syncReviewCard("temp-a", "Tour & vlog")), "You can't add cards here."},
                          RefusedOp{PendingOp::card(syncReviewCard("temp-b", "Unboxing")), "The board is gone."}},
                         "u-review");
        JSONDiskCache::waitForPendingWrites();
        PendingOps::shared().bind(nullptr, "u-review");
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral("2 changes couldn't sync"));

        QWidget window;
        window.show();
        QMenu menu;
        SyncReviewMenu::fill(&menu, &window);
        QStringList texts;
        for (QAction *action : menu.actions())
            texts << action->text();
        QCOMPARE(texts, (QStringList{u"Card “Tour && vlog”"_qs, "You can't add cards here.", "Send Again", u"Discard…"_qs,
                                     u"Card “Unboxing”"_qs, "The board is gone.", "Send Again", u"Discard…"_qs}));

        // Sent again: back in the queue, no longer refused.
        syncReviewAction(menu, "Send Again", 0)->trigger();
        QCOMPARE(PendingOps::shared().refused().size(), 1);
        QCOMPARE(PendingOps::shared().ops().size(), 1);
        QCOMPARE(PendingOps::shared().ops().first().id(), QStringLiteral("temp-a"));

        // Let go only once confirmed.
        SyncReviewMenu::fill(&menu, &window);
        syncReviewAction(menu, u"Discard…"_qs, 0)->trigger();
        OAlert *alert = window.findChild<OAlert *>();
        QVERIFY(alert);
        QCOMPARE(alert->message(),
                 QStringLiteral(u"Card “Unboxing” was never saved to Olvar. Discarding it removes it from this device."));
        alert->button(OAlert::Role::Cancel)->click();
        QCOMPARE(PendingOps::shared().refused().size(), 1);
        syncReviewAction(menu, u"Discard…"_qs, 0)->trigger();
        QTRY_VERIFY(window.findChildren<OAlert *>().size() >= 1);
        const QList<OAlert *> open = window.findChildren<OAlert *>();
        open.last()->button(OAlert::Role::Destructive)->click();
        QVERIFY(PendingOps::shared().refused().isEmpty());
        QCOMPARE(PendingOps::shared().status()->sentence(), QStringLiteral("1 change waiting to sync"));
        PendingOps::shared().reset();
    }
};

QTEST_MAIN(TestSyncReview)
#include "tst_syncreview.moc"
