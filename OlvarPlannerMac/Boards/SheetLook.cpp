/*
 * Builds labels that recolour themselves when the appearance changes, and fades buttons while they
 * are disabled.
 */
#include "OlvarPlannerMac/Boards/SheetLook.h"

#include "OlvarUI/Theme/Theme.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QLabel>

namespace SheetLook {

QLabel *label(const QString &text, const QFont &font, const ODynamicColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    const auto recolour = [l, color] {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, oColor(color));
        l->setPalette(p);
    };
    // The label is the connection's context, so the lambda stops being called once the label is
    // destroyed.
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, l, recolour);
    recolour();
    return l;
}

void setEnabled(QAbstractButton *button, bool enabled)
{
    button->setEnabled(enabled);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect());
    // The effect is reused between calls; an effect of another type would be replaced and deleted
    // here.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(button);
        button->setGraphicsEffect(effect);
    }
    effect->setOpacity(enabled ? 1.0 : 0.55);
}

} // namespace SheetLook
