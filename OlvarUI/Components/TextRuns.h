#pragma once

#include "OlvarUI/Theme/Appearance.h"

#include <QFont>
#include <QList>
#include <QWidget>

// One wrapping text made of runs in their own colour and weight. Every run is plain text: an
// address or a name is drawn as it is, never read as markup.
class TextRuns : public QWidget
{
    Q_OBJECT

public:
    struct Run
    {
        QString text;
        ODynamicColor color;
        bool semibold = false;
    };

    TextRuns(QList<Run> runs, QFont font, QWidget *parent = nullptr);

    QString text() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {60, heightForWidth(60)}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // Lays the runs out at the width; answers the height they take.
    qreal layOut(class QTextLayout &layout, qreal width) const;

private:
    QList<Run> m_runs;
    QFont m_font;
};
