#pragma once

#include "OlvarUI/Components/TextRuns.h"

// A message's text, wrapped to the width it is given, with every mention run set in a heavier
// weight. The text is never read as markup: the runs are layout formats over the plain text.
class ChatMessageText : public TextRuns
{
    Q_OBJECT

public:
    ChatMessageText(const QString &text, ODynamicColor color, QWidget *parent = nullptr);

    // The mention runs as drawn, for tests.
    QStringList boldRuns() const { return m_boldRuns; }

    // As wide as its longest line; the row narrows it where it must.
    QSize sizeHint() const override;

private:
    QStringList m_boldRuns;
};
