#pragma once

#include <QString>
#include <QStringList>

// What the tag manager shows, apart from its widgets. Pure.
namespace TagManagerRules {

// The colours offered, in their order.
const QStringList &colorKeys();
// A swatch carries the ring only for exactly its own key.
bool ringOn(const QString &swatchKey, const QString &selection);
// "Add" takes a name with something besides spaces and tabs.
bool canAdd(const QString &name);
QString deleteButtonText(const QString &name);
QString deleteMessage(const QString &name);
QString emptyText(bool canManageTags);

} // namespace TagManagerRules
