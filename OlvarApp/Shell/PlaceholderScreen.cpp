/*
 * Builds a static, centred page for one sidebar section: its icon, its title and a note, stacked
 * in a column. Everything happens in the constructor, and the section is kept only so that item()
 * can report it.
 */
#include "OlvarApp/Shell/PlaceholderScreen.h"

#include "OlvarApp/Shell/ShellLook.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace ShellLook;

PlaceholderScreen::PlaceholderScreen(SidebarItem item, const QString &note, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
{
    // A plain QWidget does not paint its palette's Window colour by itself; without this the Paper
    // colour set below would not show.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, color(Ink::Paper));
    setPalette(p);
    setWindowTitle(SidebarItems::title(item));

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    // This stretch and the one after the caption share the spare height equally, which keeps the
    // group vertically centred.
    layout->addStretch();
    auto *icon = new QLabel(this);
    icon->setPixmap(symbol(SidebarItems::systemImage(item), Ink::InkTertiary).pixmap(40, 40));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = new QLabel(SidebarItems::title(item), this);
    dress(title, Type::Title, Ink::Ink);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto *caption = new QLabel(note, this);
    caption->setTextFormat(Qt::PlainText);
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignHCenter);
    caption->setMaximumWidth(320);
    dress(caption, Type::Callout, Ink::InkSecondary);
    layout->addWidget(caption, 0, Qt::AlignHCenter);
    layout->addStretch();
}
