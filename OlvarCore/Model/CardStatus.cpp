/*
 * Builds the shared stage lists once, on first use; allCases() extends builtins(), and isBuiltin()
 * searches builtins() by exact key.
 */
#include "OlvarCore/Model/CardStatus.h"

const QList<CardStatus> &CardStatus::builtins()
{
    static const QList<CardStatus> list{idea(), scripting(), scriptDone(), inProduction(), inEditing()};
    return list;
}

const QList<CardStatus> &CardStatus::allCases()
{
    static const QList<CardStatus> list = builtins() + QList<CardStatus>{archived()};
    return list;
}

bool CardStatus::isBuiltin() const
{
    return builtins().contains(*this);
}
