#pragma once

#include "OlvarData/Rows/OptimisticRows.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <utility>

namespace OptimisticEdit {

// A list of rows a store keeps in `rows`, as the optimistic step for lists reads it and shows a
// new version of it through `show`; once the store is gone it reads empty and shows nothing.
template<typename Row, typename Store>
RowList<Row> listOf(Store *store, QList<Row> Store::*rows, std::function<void(Store &, QList<Row>)> show)
{
    const QPointer<Store> owner(store);
    return {
        [owner, rows] { return owner ? (*owner).*rows : QList<Row>(); },
        [owner, show](QList<Row> shown) {
            if (owner)
                show(*owner, std::move(shown));
        },
    };
}

} // namespace OptimisticEdit
