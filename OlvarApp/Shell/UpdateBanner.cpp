/*
 * Lays out a one-row strip with an icon, a message and two buttons, and keeps its visibility equal
 * to the updater's flag. The buttons act on the updater and leave the row itself alone; the
 * updater's change signal is what shows or hides it. The background and bottom line are painted by
 * hand from theme colours.
 */
#include "OlvarApp/Shell/UpdateBanner.h"

#include "OlvarApp/Shell/ShellLook.h"
#include "OlvarApp/Shell/SoftwareUpdate.h"

#include "OlvarUI/Theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

using namespace ShellLook;

UpdateBanner::UpdateBanner(UpdaterViewModel *updater, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 9);
    layout->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(symbol(QStringLiteral("arrow.down.circle.fill")).pixmap(15, 15));
    layout->addWidget(icon);
    auto *text = new QLabel(QStringLiteral("A new version of Olvar Planner is available."), this);
    dress(text, Type::Subheadline, Ink::Ink);
    layout->addWidget(text);
    layout->addSpacing(12);
    layout->addStretch();
    auto *updateNow = new QPushButton(QStringLiteral("Update Now"), this);
    updateNow->setFont(ShellLook::font(Type::Subheadline));
    updateNow->setCursor(Qt::PointingHandCursor);
    // The style sheet and the pixmap hold the colours they were made with, so they are built again
    // whenever the appearance changes.
    const auto restyle = [updateNow, text, icon] {
        updateNow->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                                "border-radius: 13px; padding: 6px 14px; font-weight: 600; }")
                                     .arg(color(Ink::Ink).name(), color(Ink::OnInk).name()));
        dress(text, Type::Subheadline, Ink::Ink);
        icon->setPixmap(symbol(QStringLiteral("arrow.down.circle.fill")).pixmap(15, 15));
    };
    restyle();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, restyle);
    connect(updateNow, &QPushButton::clicked, updater, &UpdaterViewModel::checkForUpdates);
    layout->addWidget(updateNow);
    auto *dismiss = new QToolButton(this);
    dismiss->setAutoRaise(true);
    dismiss->setIcon(symbol(QStringLiteral("xmark"), Ink::InkSecondary));
    dismiss->setToolTip(QStringLiteral("Dismiss"));
    dismiss->setAccessibleName(dismiss->toolTip());
    // Clearing the flag hides the row through updateAvailableChanged below. With the updater as
    // context object, the connection ends with it and the lambda can't run on a dead pointer.
    connect(dismiss, &QToolButton::clicked, updater, [updater] { updater->setUpdateAvailable(false); });
    layout->addWidget(dismiss);

    // The flag may already be set when the row is built, and no signal would follow for that.
    setVisible(updater->updateAvailable());
    connect(updater, &UpdaterViewModel::updateAvailableChanged, this,
            [this, updater] { setVisible(updater->updateAvailable()); });
}

void UpdateBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), color(Ink::Surface));
    painter.fillRect(QRect(0, height() - 1, width(), 1), color(Ink::Hairline));
}
