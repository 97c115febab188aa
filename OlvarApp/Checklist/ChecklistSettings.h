#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The checklist's two remembered choices: which cards have their list folded, and whether ticked
// items are hidden. Hiding is one choice for every card, so every open section follows a change
// at once through `hideDoneChanged`.
class ChecklistSettings : public QObject
{
    Q_OBJECT

public:
    static ChecklistSettings &shared();

    static constexpr const char *foldedKey = "planner.checklist.folded";
    static constexpr const char *hideDoneKey = "planner.checklist.hide-done";

    // Kept as JSON text, so that an empty list is told apart from none.
    static QStringList foldedCards();
    static bool isFolded(const QString &cardID);
    static void rememberFold(const QString &cardID, bool folded);

    bool hideDone() const;
    void setHideDone(bool hide);

signals:
    void hideDoneChanged(bool hide);

private:
    ChecklistSettings() = default;

    // Read once: every refresh of every open section asks, and a settings file is slow to open.
    // Every change in the application comes through setHideDone and rememberFold.
    mutable std::optional<bool> m_hideDone;
    mutable std::optional<QStringList> m_folded;
};
