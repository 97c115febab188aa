#pragma once

// A store made over a large card cache reads it on a worker thread and shows the cards once they
// are in, as a returning user's board does a moment after it opens. A bench of a screen over those
// cards waits for them first: measured before, the screen would show none.

#include "OlvarData/Boards/BoardsStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdio>
#include <cstdlib>

inline void waitForCachedCards(const BoardsStore &store, qsizetype count)
{
    const QDeadlineTimer deadline(60000);
    while (store.cards().size() < count) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "the store has %lld of its %lld cached cards after a minute\n",
                         qlonglong(store.cards().size()), qlonglong(count));
            std::exit(1);
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}
