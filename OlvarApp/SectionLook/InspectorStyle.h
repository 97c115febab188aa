#pragma once

#include "OlvarUI/Theme/ColorRef.h"

#include <QFont>
#include <QWidget>

class QLabel;
class QWidget;

// The inspector's few style helpers over the shared theme: labels that follow the appearance,
// the upper-case section caption, and the paper ground.
namespace InspectorStyle {

// Font and text colour of a label (or any text widget), kept in step with light and dark.
void dress(QWidget *widget, const QFont &font, OColorRef color);
// A plain-text label; user text is never markup.
QLabel *label(const QString &text, const QFont &font, OColorRef color, QWidget *parent = nullptr);
// "REFERENCES": caption type, 0.8 of letter spacing, tertiary ink, upper-cased for display.
QLabel *sectionCaption(const QString &text, QWidget *parent = nullptr);
QFont captionTracked();
// The widget's own background in the token's colour.
void fill(QWidget *widget, OColorRef color);
QFont weighted(QFont font, QFont::Weight weight);

} // namespace InspectorStyle

// A surface box with a hairline drawn inside its edge: fields, folds and placeholders sit on it.
class InspectorBox : public QWidget
{
    Q_OBJECT

public:
    explicit InspectorBox(qreal radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
};
