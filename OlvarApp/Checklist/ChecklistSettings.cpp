/*
 * Reads the folded cards and the hiding choice from QSettings on first use and keeps them in the
 * one shared instance, so later reads skip the settings store. Both setters write the store first
 * and the kept copy after it. The folding functions are static and reach that copy through
 * shared(), while the hiding choice also announces a real change by signal.
 */
#include "OlvarApp/Checklist/ChecklistSettings.h"

#include "OlvarApp/Checklist/ChecklistSectionRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

ChecklistSettings &ChecklistSettings::shared()
{
    static ChecklistSettings settings;
    return settings;
}

QStringList ChecklistSettings::foldedCards()
{
    std::optional<QStringList> &known = shared().m_folded;
    if (known)
        return *known;
    // Text that does not parse gives an empty array, so a missing or unreadable value counts as no
    // folded cards.
    const QByteArray stored = QSettings().value(QLatin1StringView(foldedKey)).toString().toUtf8();
    QStringList cards;
    for (const QJsonValue &id : QJsonDocument::fromJson(stored).array()) {
        if (id.isString())
            cards.append(id.toString());
    }
    known = cards;
    return cards;
}

bool ChecklistSettings::isFolded(const QString &cardID)
{
    return foldedCards().contains(cardID);
}

void ChecklistSettings::rememberFold(const QString &cardID, bool folded)
{
    const QStringList cards = ChecklistSectionRules::rememberFold(foldedCards(), cardID, folded);
    const QJsonDocument document(QJsonArray::fromStringList(cards));
    QSettings().setValue(QLatin1StringView(foldedKey), QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
    shared().m_folded = cards;
}

bool ChecklistSettings::hideDone() const
{
    if (!m_hideDone)
        m_hideDone = QSettings().value(QLatin1StringView(hideDoneKey), false).toBool();
    return *m_hideDone;
}

void ChecklistSettings::setHideDone(bool hide)
{
    if (hide == hideDone())
        return;
    QSettings().setValue(QLatin1StringView(hideDoneKey), hide);
    m_hideDone = hide;
    emit hideDoneChanged(hide);
}
