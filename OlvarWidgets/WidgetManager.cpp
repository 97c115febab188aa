/*
 * Keeps the gallery switches, the tray menu, the stored settings and the widget windows in step. A
 * flip of a switch, a tick in the menu and the start-up restore all go through setShown(), which
 * stores the choice, creates or hides the window and then sets the switch. Windows, switches and
 * stored values share one key, WidgetWindow::settingsGroup(), so a kind and a family together find
 * all three. Windows are created the first time they are shown and are hidden afterwards, not
 * destroyed, so showing one again brings back the same object.
 */
#include "OlvarWidgets/WidgetManager.h"

#include "OlvarWidgets/WidgetHost.h"
#include "OlvarWidgets/WidgetPlacement.h"
#include "OlvarWidgets/WidgetView.h"
#include "OlvarWidgets/WidgetWindow.h"

#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OSwitch.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace {
// Text is forced to plain because QLabel would otherwise guess from the content whether it is rich
// text. Wrapping is on by default here, so a caller that needs one line turns it off.
QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}
} // namespace

// The host is held by reference and handed on to each widget window, so it must outlive the
// manager. The previews do not use it.
WidgetManager::WidgetManager(WidgetHost &host, QWidget *parent)
    : QWidget(parent)
    , m_host(host)
    , m_menu(new QMenu(this))
{
    setWindowTitle(tr("Olvar Planner Widgets"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // The page follows the width of the viewport, which lets the wrapped labels flow again when
    // the window is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAccessibleName(tr("Widget gallery"));
    outer->addWidget(scroll);
    auto *page = new QWidget(scroll);
    scroll->setWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(plainLabel(tr("Desktop widgets"), OFont::title(), page));
    column->addWidget(plainLabel(tr("Choose the widgets to keep on your desktop. Drag a widget to move it."),
                                 OFont::callout(), page));
    // One sample entry serves all the previews, so the gallery can be drawn without a signed-in
    // user or a timeline entry from the host.
    const OlvarEntry sample = OlvarProvider::placeholder();
    for (const WidgetDescription &d : widgetBundle()) {
        column->addSpacing(12);
        column->addWidget(plainLabel(d.displayName, OFont::headline(), page));
        column->addWidget(plainLabel(d.description, OFont::footnote(), page));
        auto *row = new QHBoxLayout;
        row->setSpacing(16);
        for (WidgetFamily family : d.families) {
            auto *cell = new QVBoxLayout;
            cell->setSpacing(8);
            WidgetView *preview = WidgetView::create(d.kind, family, page);
            preview->setEntry(sample);
            // WidgetView asks for strong focus in its constructor; this undoes it so that Tab goes
            // from switch to switch and does not stop on the previews.
            preview->setFocusPolicy(Qt::NoFocus);
            preview->setOutlined(true);
            // Replaces the name the view gave itself, which is the same for each size of a kind.
            preview->setAccessibleName(tr("%1, %2 preview").arg(d.displayName, familyName(family)));
            cell->addWidget(preview);
            // The product's switch beside its words, as in the application's settings.
            auto *line = new QHBoxLayout;
            line->setSpacing(8);
            QLabel *words = plainLabel(tr("Show %1").arg(familyName(family).toLower()), OFont::callout(), page);
            words->setWordWrap(false);
            line->addWidget(words);
            auto *toggle = new OSwitch(
                tr("Show %1 %2 on the desktop").arg(d.displayName, familyName(family).toLower()), false, page);
            // The kind and family are captured by value, because the loop variables are gone by
            // the time the switch is used.
            connect(toggle, &QAbstractButton::toggled, this,
                    [this, kind = d.kind, family](bool on) { setShown(kind, family, on); });
            // Stored under the key setShown() looks up, so a change made in the tray menu or by
            // restore() reaches this switch too.
            m_switches.insert(WidgetWindow::settingsGroup(d.kind, family), toggle);
            line->addWidget(toggle, 0, Qt::AlignVCenter);
            line->addStretch();
            cell->addLayout(line);
            cell->addStretch();
            row->addLayout(cell);
        }
        row->addStretch();
        column->addLayout(row);
    }
    column->addStretch();
    // Where the desktop has no tray, this is the way out as well.
    auto *quit = new OButton(OButton::Style::Secondary, tr("Quit Widgets"), page);
    quit->setAccessibleName(tr("Quit Widgets"));
    connect(quit, &QAbstractButton::clicked, qApp, &QApplication::quit);
    column->addWidget(quit, 0, Qt::AlignRight);
    resize(1000, 760);

    // The menu is filled each time it is about to open, so its ticks show the state at that moment
    // and nothing has to update them in between.
    connect(m_menu, &QMenu::aboutToShow, this, &WidgetManager::fillMenu);
    // Without a tray m_tray stays null and the menu is attached to no icon, which leaves the
    // gallery's switches and its Quit button.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(Symbols::icon(QStringLiteral("checklist"), oColor(OColors::ink), 22), this);
        m_tray->setToolTip(tr("Olvar Planner Widgets"));
        m_tray->setContextMenu(m_menu);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Other activation reasons, such as the context click that opens the menu, must not
            // bring up the gallery as well.
            if (reason == QSystemTrayIcon::Trigger) {
                show();
                raise();
                activateWindow();
            }
        });
        m_tray->show();
    }
}

OSwitch *WidgetManager::switchFor(WidgetKind kind, WidgetFamily family) const
{
    return m_switches.value(WidgetWindow::settingsGroup(kind, family));
}

WidgetWindow *WidgetManager::window(WidgetKind kind, WidgetFamily family) const
{
    return m_windows.value(WidgetWindow::settingsGroup(kind, family));
}

bool WidgetManager::isShown(WidgetKind kind, WidgetFamily family) const
{
    // The answer comes from the window itself, not from the stored value; a widget that was never
    // created counts as not shown.
    const WidgetWindow *w = window(kind, family);
    return w && w->isVisible();
}

void WidgetManager::setShown(WidgetKind kind, WidgetFamily family, bool shown)
{
    const QString group = WidgetWindow::settingsGroup(kind, family);
    QSettings().setValue(group + QStringLiteral("/shown"), shown);
    // The lookup adds a null entry when the key is new. The reference lets the new window be
    // stored straight into the hash, and the QPointer turns null should the window be destroyed,
    // in which case the next show creates another.
    QPointer<WidgetWindow> &w = m_windows[group];
    if (shown) {
        if (!w) {
            // It gets no parent, so it is a top-level window that does not disappear with the
            // gallery.
            w = new WidgetWindow(kind, family, m_host);
            if (!w->hasSavedPosition())
                place(w);
        }
        w->show();
        // Set only after place() has run, since place() needs the window shown before this one.
        m_lastShown = w;
    } else if (w) {
        w->hide();
    }
    // The call may have come from the menu or from restore(), so the switch has to be brought in
    // line here.
    if (OSwitch *toggle = switchFor(kind, family))
        toggle->setOn(shown);
}

void WidgetManager::place(WidgetWindow *window)
{
    std::optional<QRect> last;
    // A hidden neighbour is no guide to a free spot, and a window cannot stand beside itself; in
    // both cases placement starts afresh at the corner of the screen.
    if (m_lastShown && m_lastShown != window && m_lastShown->isVisible())
        last = m_lastShown->frameGeometry();
    // The new widget goes to the screen holding the centre of the last one. If that centre lies on
    // no screen, the primary screen is used, and with no screen at all the window is not moved.
    const QScreen *screen = last ? QGuiApplication::screenAt(last->center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        window->move(WidgetPlacement::next(last, window->size(), screen->availableGeometry()));
}

void WidgetManager::restore()
{
    bool any = false;
    for (const WidgetDescription &d : widgetBundle())
        for (WidgetFamily family : d.families)
            if (QSettings().value(WidgetWindow::settingsGroup(d.kind, family) + QStringLiteral("/shown")).toBool()) {
                setShown(d.kind, family, true);
                any = true;
            }
    // Without a tray, a second start of the program brings the manager back.
    if (!any)
        show();
}

void WidgetManager::fillMenu()
{
    // Clearing deletes the actions the menu owns, and their connections with them, so refilling
    // does not leave old handlers behind.
    m_menu->clear();
    for (const WidgetDescription &d : widgetBundle()) {
        m_menu->addSection(d.displayName);
        for (WidgetFamily family : d.families) {
            QAction *action = m_menu->addAction(familyName(family));
            action->setCheckable(true);
            // The tick is set before toggled is connected; the other way round, merely opening the
            // menu would call setShown() for each visible widget.
            action->setChecked(isShown(d.kind, family));
            connect(action, &QAction::toggled, this,
                    [this, kind = d.kind, family](bool on) { setShown(kind, family, on); });
        }
    }
    m_menu->addSeparator();
    connect(m_menu->addAction(tr("Widget Manager\u2026")), &QAction::triggered, this, [this] {
        show();
        raise();
        activateWindow();
    });
    connect(m_menu->addAction(tr("Quit")), &QAction::triggered, qApp, &QApplication::quit);
}
