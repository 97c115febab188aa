/*
 * Paints a plain background with the brand mark and product name centred between two stretches,
 * and lets subclasses add widgets beneath.
 */
#include "OlvarApp/Shell/LaunchView.h"

#include "OlvarApp/Services/BrandMark.h"
#include "OlvarApp/Shell/ShellLook.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace ShellLook;

LaunchView::LaunchView(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, color(Ink::Paper));
    setPalette(p);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addStretch();
    auto *mark = new BrandMark(72, this);
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    auto *name = new QLabel(QStringLiteral("Olvar Planner"), this);
    dress(name, Type::Title, Ink::Ink);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void LaunchView::addBelowName(QWidget *content)
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    // The last layout item is the lower stretch, so inserting before it keeps the group centred
    // and stacks widgets in call order: the first goes to index 3 of four items.
    column->insertWidget(column->count() - 1, content, 0, Qt::AlignHCenter);
}
