#pragma once

#include <QString>

#include <optional>

// The backend's names that more than one repository or store of a row kind reads and writes.
namespace PlannerTables {

inline const QString boardsTable = QStringLiteral("planner_boards");
inline const QString cardsTable = QStringLiteral("planner_cards");
inline const QString ideasTable = QStringLiteral("planner_ideas");
inline const QString notesTable = QStringLiteral("planner_notes");
inline const QString tagsTable = QStringLiteral("planner_tags");
inline const QString itemsTable = QStringLiteral("planner_card_checklist_items");
inline const QString dealsTable = QStringLiteral("planner_card_deals");
inline const QString paymentsTable = QStringLiteral("planner_card_deal_payments");
inline const QString idColumn = QStringLiteral("id");

// An optional text column: an empty text is stored as null.
inline std::optional<QString> present(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace PlannerTables
