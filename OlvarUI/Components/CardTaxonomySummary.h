#pragma once

#include "OlvarCore/Model/PlannerTag.h"

#include <QStringList>
#include <QWidget>

// A card's types and tags in little room: one line each with a caption, the first item as a chip
// and how many more there are. Nothing at all when there is neither.
class CardTaxonomySummary : public QWidget
{
    Q_OBJECT

public:
    CardTaxonomySummary(const QStringList &boardTypes, const QStringList &savedTagIds,
                        const QList<PlannerTag> &tagCatalog, QWidget *parent = nullptr);

    bool isEmpty() const { return m_empty; }
    // "+2" for three items; empty for one.
    static QString moreText(qsizetype count);

private:
    bool m_empty = true;
};
