/*
 * Shows a panel under an anchor widget where the user applies a template to the card, saves the
 * card's checklist as a new one, or goes on to manage them. m_saving decides which of two faces
 * shows, the list or the name form, and refresh redraws both when the store signals a change.
 * Applying, saving and replacing are coroutines, and the panel deletes itself on closing, so they
 * test QPointers after the wait before touching it. A refresh replaces the rows, so
 * m_keyTemplateID carries the keyboard's place over to the new ones.
 */
#include "OlvarApp/Checklist/ChecklistTemplatePicker.h"

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/Checklist/ChecklistSectionParts.h"
#include "OlvarApp/Checklist/ChecklistSectionRules.h"
#include "OlvarCore/Rules/ChecklistRules.h"
#include "OlvarData/CardChecklist/CardChecklistStore.h"
#include "OlvarUI/Components/Hairline.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/QuietScrollBar.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// One template: its name, what applying it would add, and its first titles.
class TemplateRow : public QAbstractButton
{
public:
    // Reads from m_template, as shown has been moved from by now. mid(0, 4) stops at the end of a
    // shorter list, so a template with six steps previews its first four and one with two previews
    // both.
    TemplateRow(ChecklistTemplate shown, QString label, bool addsNothing, QWidget *parent)
        : QAbstractButton(parent)
        , m_template(std::move(shown))
        , m_label(std::move(label))
        , m_addsNothing(addsNothing)
    {
        QStringList first;
        for (const ChecklistTemplateItem &line : m_template.items.mid(0, 4))
            first.append(line.title);
        m_preview = first.join(QStringLiteral(u" · "));
        setText(m_template.name);
        setAccessibleName(m_template.name + QStringLiteral(", ") + m_label);
        setToolTip(Painting::plainToolTip(m_template.name));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    bool addsNothing() const { return m_addsNothing; }
    const QString &label() const { return m_label; }
    const QString &templateID() const { return m_template.id; }

    // Adds up the spacing paintEvent uses: with a name 19.2 high and a preview 15.5 high, 8 + 19.2
    // + 2 + 15.5 + 8 gives 52.7, rounded up to 53. The vertical policy is Fixed, so this is the
    // row's height, and a change to the offsets in paintEvent has to be made here too.
    QSize sizeHint() const override
    {
        const qreal name = QFontMetricsF(OFont::callout()).height();
        const qreal preview = QFontMetricsF(OFont::footnote()).height();
        return QSize(280, int(std::ceil(8 + name + 2 + preview + 8)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_addsNothing ? 0.6 : 1.0);
        paintPressableGround(painter, *this);
        const QFont nameFont = InspectorStyle::weighted(OFont::callout(), QFont::Medium);
        const qreal nameHeight = QFontMetricsF(nameFont).height();
        Symbols::paint(painter, QRectF(8 + 3.5, 10, 13, 13), QStringLiteral("checklist"), oColor(OColors::inkSecondary));
        const qreal x = 8 + 20 + 8;
        // The label is measured first and the name gets what is left. In a row 280 wide with a
        // label 58 wide, labelWidth is 60 and the label starts at 212; the name starts at 36 and
        // is 168 wide, ending at 204, which leaves a gap of 8.
        const qreal labelWidth = Painting::textSize(OFont::caption(), m_label).width() + 2;
        const QColor labelInk = oColor(m_addsNothing ? OColors::inkTertiary : OColors::inkSecondary);
        Painting::text(painter, QRectF(width() - 8 - labelWidth, 8, labelWidth, nameHeight), m_label, OFont::caption(),
                       labelInk, Qt::AlignRight | Qt::AlignVCenter);
        Painting::text(painter, QRectF(x, 8, width() - x - 8 - labelWidth - 8, nameHeight), m_template.name, nameFont,
                       oColor(OColors::ink));
        Painting::text(painter, QRectF(x, 8 + nameHeight + 2, width() - x - 8, QFontMetricsF(OFont::footnote()).height()),
                       m_preview, OFont::footnote(), oColor(OColors::inkTertiary));
    }

private:
    ChecklistTemplate m_template;
    QString m_label;
    QString m_preview;
    bool m_addsNothing;
};

// A range of 0 to 0 turns the bar into a busy indicator without a value, so its accessible name
// carries the text. label may be null.
QWidget *progressLine(const QString &text, QWidget *parent, QLabel **label)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *spinner = new QProgressBar(line);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    spinner->setAccessibleName(text);
    row->addWidget(spinner);
    QLabel *words = InspectorStyle::label(text, OFont::footnote(), OColors::inkSecondary, line);
    row->addWidget(words, 1);
    if (label)
        *label = words;
    return line;
}

// Closes the panel as a popup closes: on a press anywhere else in the application.
class ClosesOnPressElsewhere : public QObject
{
public:
    // Parented to the panel, so it dies with it, and Qt drops a destroyed object's event filter
    // from the application.
    explicit ClosesOnPressElsewhere(QWidget *panel)
        : QObject(panel)
        , m_panel(panel)
    {
        qApp->installEventFilter(this);
    }

protected:
    // Sees events for the whole application, so returning false matters: the press that closes the
    // panel still reaches the widget it landed on.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_panel->isVisible())
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *widget = qobject_cast<QWidget *>(watched);
            // A press on a child of the panel has the panel as its window and is left alone.
            // Objects that are not widgets, such as the window handles that get the press first,
            // fail the cast and are skipped.
            if (widget && widget->window() != m_panel)
                m_panel->close();
        }
        return false;
    }

private:
    QWidget *m_panel;
};

} // namespace

// Both faces are built once, and refresh shows one of them. Store and callbacks may be empty:
// without a store no signal is connected, and the callbacks are tested before they are called.
ChecklistTemplatePicker::ChecklistTemplatePicker(CardChecklistStore *store, ChecklistPermissions permissions,
                                                 std::function<void()> onManage, std::function<void()> onDone,
                                                 QWidget *parent)
    // A window of the application's, not a popup: a screen reader walks to a popup only when
    // the keyboard goes into it, and reaches neither it nor its actions otherwise.
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_store(store)
    , m_permissions(std::move(permissions))
    , m_onManage(std::move(onManage))
    , m_onDone(std::move(onDone))
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("checklistTemplatePicker"));
    setAttribute(Qt::WA_DeleteOnClose);
    new ClosesOnPressElsewhere(this);
    // A plain QFrame does not close on Escape as a dialog does. The context lets the shortcut fire
    // wherever in the panel the keyboard is.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    setAccessibleName(QStringLiteral("Checklist templates"));
    InspectorStyle::fill(this, OColors::paper);
    setFixedWidth(panelWidth);
    setFrameShape(QFrame::StyledPanel);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAccessibleName(QStringLiteral("Checklist templates"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QuietScrollBar::install(m_scroll);
    outer->addWidget(m_scroll);
    auto *content = new QWidget(m_scroll);
    InspectorStyle::fill(content, OColors::paper);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(InspectorStyle::label(QStringLiteral("Checklist templates"), OFont::headline(), OColors::ink, content));

    // Browsing.
    m_browse = new QWidget(content);
    auto *browse = new QVBoxLayout(m_browse);
    browse->setContentsMargins(0, 0, 0, 0);
    browse->setSpacing(12);
    m_loading = progressLine(QStringLiteral(u"Loading templates…"), m_browse, nullptr);
    browse->addWidget(m_loading);
    m_status = InspectorStyle::label(QString(), OFont::footnote(), OColors::inkSecondary, m_browse);
    m_status->setWordWrap(true);
    browse->addWidget(m_status);
    auto *listHolder = new QWidget(m_browse);
    m_list = new QVBoxLayout(listHolder);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(2);
    browse->addWidget(listHolder);
    browse->addWidget(new Hairline(m_browse));
    auto *footer = new QVBoxLayout;
    footer->setSpacing(2);
    m_saveRow = new ChecklistActionRow(QStringLiteral("square.and.arrow.down"),
                                       QStringLiteral("Save this checklist as a template"), m_browse);
    m_manageRow = new ChecklistActionRow(QStringLiteral("slider.horizontal.3"), QStringLiteral("Manage templates"),
                                         m_browse);
    footer->addWidget(m_saveRow);
    footer->addWidget(m_manageRow);
    m_working = progressLine(QStringLiteral(u"Working…"), m_browse, nullptr);
    m_working->setContentsMargins(8, 0, 8, 0);
    footer->addWidget(m_working);
    browse->addLayout(footer);
    column->addWidget(m_browse);

    // Saving.
    m_form = new QWidget(content);
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    form->addWidget(InspectorStyle::label(QStringLiteral("Save as a template"), OFont::headline(), OColors::ink, m_form));
    m_name = new QLineEdit(m_form);
    m_name->setFrame(false);
    m_name->setFont(OFont::callout());
    m_name->setPlaceholderText(QStringLiteral("Template name, e.g. Reel workflow"));
    m_name->setAccessibleName(QStringLiteral("Template name"));
    m_name->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    form->addWidget(new OFieldFrame(m_name, QMargins(12, 10, 12, 10), 12, m_form));
    m_explanation = InspectorStyle::label(QString(), OFont::footnote(), OColors::inkSecondary, m_form);
    m_explanation->setWordWrap(true);
    form->addWidget(m_explanation);
    m_clashBlock = new QWidget(m_form);
    auto *clash = new QVBoxLayout(m_clashBlock);
    clash->setContentsMargins(0, 0, 0, 0);
    clash->setSpacing(8);
    m_clashText = InspectorStyle::label(QString(), OFont::footnote(), OColors::priorityHigh, m_clashBlock);
    m_clashText->setWordWrap(true);
    clash->addWidget(m_clashText);
    m_replace = new OButton(OButton::Style::Secondary, QStringLiteral("Replace its items"), m_clashBlock);
    clash->addWidget(m_replace);
    m_clashRefusal = InspectorStyle::label(
        QStringLiteral("Choose another name. Only its creator or an owner, admin or manager can change it."),
        OFont::footnote(), OColors::inkSecondary, m_clashBlock);
    m_clashRefusal->setWordWrap(true);
    clash->addWidget(m_clashRefusal);
    form->addWidget(m_clashBlock);
    auto *buttons = new QHBoxLayout;
    m_back = new OButton(OButton::Style::Secondary, QStringLiteral("Back"), m_form);
    m_save = new OButton(OButton::Style::Primary, QStringLiteral("Save template"), m_form);
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    form->addLayout(buttons);
    column->addWidget(m_form);
    column->addStretch(1);
    m_scroll->setWidget(content);

    // These three stay for the panel's lifetime; the template rows are replaced on refresh, so
    // rebuildList installs the filter on those.
    for (QWidget *keyed : {static_cast<QWidget *>(m_scroll), static_cast<QWidget *>(m_saveRow),
                           static_cast<QWidget *>(m_manageRow)})
        keyed->installEventFilter(this);
    connect(m_saveRow, &QAbstractButton::clicked, this, &ChecklistTemplatePicker::startSaving);
    connect(m_manageRow, &QAbstractButton::clicked, this, [this] {
        if (m_onManage)
            m_onManage();
    });
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        // Cleared before refresh, so that the list is on show again when landInList gives it the
        // focus.
        m_saving = false;
        refresh();
        landInList();
    });
    connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
    connect(m_name, &QLineEdit::returnPressed, this, [this] { save(); });
    connect(m_name, &QLineEdit::textChanged, this, [this] {
        // The clash belongs to the name last tried, so a changed name clears it; otherwise saving
        // would stay blocked.
        m_clash.reset();
        refreshForm();
    });
    connect(m_replace, &QAbstractButton::clicked, this, [this] { replace(); });
    if (m_store) {
        for (const auto signal : {&CardChecklistStore::itemsChanged, &CardChecklistStore::templatesChanged,
                                  &CardChecklistStore::templatesLoadedChanged, &CardChecklistStore::isWorkingChanged,
                                  &CardChecklistStore::templatesLoadErrorChanged})
            connect(m_store, signal, this, &ChecklistTemplatePicker::refresh);
        connect(m_store, &QObject::destroyed, this, &QWidget::close);
    }
    refresh();
}

// Lines the panel's right edge up with the anchor's, 4 pixels below it. For an anchor 120 wide and
// a panel of, say, 300, the x offset is -180, so the panel reaches out to the left.
void ChecklistTemplatePicker::popUnder(QWidget *anchor)
{
    fit();
    QPoint at = anchor->mapToGlobal(QPoint(anchor->width() - panelWidth, anchor->height() + 4));
    if (const QScreen *screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one, for which
        // std::clamp is undefined; on a screen narrower than the panel, the left edge wins.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - panelWidth)));
    }
    move(at);
    // Reached from the keyboard, the panel shows where the keyboard is from its first frame on.
    if (Painting::showsFocusRing(*anchor))
        setAttribute(Qt::WA_KeyboardFocusChange);
    show();
    activateWindow();
    // The keyboard starts in the list, where a screen reader hears of the panel.
    landInList();
}

// Watches the scroll area, the two footer rows and the template rows. A key dealt with here
// returns true and goes no further. While the form is open, keys go their usual way.
bool ChecklistTemplatePicker::eventFilter(QObject *watched, QEvent *event)
{
    // The rows are buttons; in a popup list Return takes the one the keyboard is on, and the
    // arrows step through the rows as Tab does. Seen before the scroll area, which would take the
    // arrows for scrolling.
    if (event->type() == QEvent::FocusIn) {
        // Noted before the key checks below, so that landInList can find the same template after
        // its row has been replaced. TemplateRow has no Q_OBJECT macro, so qobject_cast cannot
        // pick it out and dynamic_cast does.
        if (const auto *row = dynamic_cast<const TemplateRow *>(watched))
            m_keyTemplateID = row->templateID();
    }
    if (event->type() != QEvent::KeyPress || m_saving)
        return QFrame::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && button && button->isEnabled()) {
        button->click();
        return true;
    }
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        // Follows the tab order set in rebuildList, so the arrows run from the rows on into the
        // footer.
        focusNextPrevChild(key == Qt::Key_Down);
        if (QWidget *now = focusWidget(); now && now != m_scroll)
            m_scroll->ensureWidgetVisible(now);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void ChecklistTemplatePicker::landInList()
{
    // The template the keyboard was last on, else the first that can be applied, else the list
    // itself until its rows come.
    const QList<QAbstractButton *> rows = templateRows();
    const auto enabled = [](const QAbstractButton *row) { return row->isEnabled(); };
    // The static_cast holds because rebuildList puts nothing but TemplateRow objects into m_list.
    // A remembered row that is now disabled is passed over, since it could not take the focus.
    auto landing = std::find_if(rows.cbegin(), rows.cend(), [&](const QAbstractButton *row) {
        return enabled(row) && static_cast<const TemplateRow *>(row)->templateID() == m_keyTemplateID;
    });
    if (landing == rows.cend())
        landing = std::find_if(rows.cbegin(), rows.cend(), enabled);
    QWidget *target = landing != rows.cend() ? static_cast<QWidget *>(*landing) : m_scroll;
    target->setFocus(Qt::PopupFocusReason);
    if (target != m_scroll)
        m_scroll->ensureWidgetVisible(target);
}

// Sets the height to that of the content plus the frame at top and bottom: 410 of content with a
// frame of 1 gives 412. At panelHeightMost the panel stops growing and the scroll area takes over.
void ChecklistTemplatePicker::fit()
{
    // The content's height at the panel's width: wrapped texts take more lines than their hint.
    QLayout *content = m_scroll->widget()->layout();
    // Applies pending layout changes first, or the height could still be that of the content
    // before the refresh.
    content->activate();
    const int wanted = content->hasHeightForWidth() ? content->totalHeightForWidth(panelWidth)
                                                    : content->totalSizeHint().height();
    setFixedHeight(std::min(wanted + 2 * frameWidth(), panelHeightMost));
}

QList<QAbstractButton *> ChecklistTemplatePicker::templateRows() const
{
    QList<QAbstractButton *> out;
    for (int i = 0; i < m_list->count(); ++i) {
        if (auto *button = qobject_cast<QAbstractButton *>(m_list->itemAt(i)->widget()))
            out.append(button);
    }
    return out;
}

// Connected to the store's signals, and called by hand when the user enters the form or leaves it
// with Back. The visibility is set before the store check, so the right face shows even without a
// store.
void ChecklistTemplatePicker::refresh()
{
    m_browse->setVisible(!m_saving);
    m_form->setVisible(m_saving);
    if (!m_store)
        return;
    rebuildList();
    // When templateItems leaves nothing of the checklist to store, saving is not offered.
    const qsizetype savable = ChecklistRules::templateItems(m_store->items()).size();
    m_saveRow->setEnabled(savable > 0);
    m_working->setVisible(m_store->isWorking());
    refreshForm();
    // Once the new rows are laid out.
    QTimer::singleShot(0, this, &ChecklistTemplatePicker::fit);
}

// Needs m_store, which refresh has checked. One state shows at a time: the spinner, the error if
// the load failed, a hint when loaded but empty, otherwise the rows. While templatesLoaded is
// true, a load error does not replace the rows.
void ChecklistTemplatePicker::rebuildList()
{
    const bool loaded = m_store->templatesLoaded();
    const std::optional<QString> failed = m_store->templatesLoadError();
    const QList<ChecklistTemplate> picking = ChecklistRules::sortedForPicking(m_store->templates());
    m_loading->setVisible(!loaded && !failed);
    if (!loaded && failed)
        m_status->setText(*failed);
    else if (loaded && picking.isEmpty())
        m_status->setText(
            QStringLiteral("No templates yet. Save a checklist you use often, then add it to any card in one tap."));
    m_status->setVisible((!loaded && failed) || (loaded && picking.isEmpty()));

    // The rows are made anew on every change of the store; the keyboard's place is carried over
    // to the new row of the same template before the old rows go, so a reload under a keyboard or
    // screen reader user neither drops the focus nor sends it through other controls.
    const QWidget *focused = QApplication::focusWidget();
    // The scroll area counts as part of the list, as landInList puts the focus there when no row
    // can take it; rows that arrive later then get it.
    bool listHadFocus = focused && focused == m_scroll;
    for (QAbstractButton *old : templateRows())
        listHadFocus = listHadFocus || old == focused;
    // Deleting a layout item leaves its widget alive, so the old rows are kept here and can hold
    // the focus while the new ones are built.
    QList<QWidget *> old;
    while (QLayoutItem *item = m_list->takeAt(0)) {
        old.append(item->widget());
        delete item;
    }
    if (loaded) {
        const bool working = m_store->isWorking();
        const QPointer<ChecklistTemplatePicker> self(this);
        QWidget *previous = m_scroll;
        for (const ChecklistTemplate &shown : picking) {
            const ChecklistApplyPreview preview = m_store->previewApply(shown);
            const bool addsNothing = preview.added.isEmpty();
            auto *rowButton = new TemplateRow(shown, preview.label(shown.items.size()), addsNothing, this);
            // Rows are also disabled while the store is working, so no second apply starts from a
            // click or from Return, which eventFilter passes on to enabled buttons only.
            rowButton->setEnabled(!working && !addsNothing);
            connect(rowButton, &QAbstractButton::clicked, this, [self, shown] {
                if (self)
                    self->apply(shown);
            });
            m_list->addWidget(rowButton);
            // Shown now rather than on the layout's next turn, so the focus can move straight to it.
            rowButton->show();
            rowButton->installEventFilter(this);
            // Tab goes down the list as it is drawn, then on to the footer.
            setTabOrder(previous, rowButton);
            previous = rowButton;
        }
        // With two rows the chain runs scroll area, first row, second row, save, manage; with
        // none, the scroll area leads straight to the save row.
        setTabOrder(previous, m_saveRow);
        setTabOrder(m_saveRow, m_manageRow);
    }
    // Not while the form is open: a store signal must not take the keyboard out of the name field.
    if (listHadFocus && !m_saving)
        landInList();
    qDeleteAll(old);
}

void ChecklistTemplatePicker::refreshForm()
{
    if (!m_store)
        return;
    const qsizetype savable = ChecklistRules::templateItems(m_store->items()).size();
    // The first call fills %1, and the two-argument call then fills %2 and %3 together. The count
    // is taken from the same templateItems result that enables the save row, so it tells what
    // would be stored.
    m_explanation->setText(QStringLiteral(u"%1 %2, in this order. Ticks aren’t saved.%3")
                               .arg(savable)
                               .arg(ChecklistSectionRules::itemsWord(savable),
                                    m_store->organizationID() ? QStringLiteral(" Everyone in this workspace can use it.")
                                                              : QStringLiteral(" Only you will see this template.")));
    m_clashBlock->setVisible(m_clash.has_value());
    if (m_clash) {
        m_clashText->setText(QStringLiteral(u"A template called “%1” already exists.").arg(m_clash->name));
        // canManage picks one of the two: the replace button for someone who may change the
        // clashing template, otherwise the text that asks for another name.
        const bool may = ChecklistRules::canManage(*m_clash, m_permissions.userID, m_permissions.canEdit,
                                                   m_permissions.canDeleteInApp);
        m_replace->setVisible(may);
        m_clashRefusal->setVisible(!may);
    }
    // Tests the normalized name, so input that normalizes to nothing does not enable saving. A
    // known clash blocks it as well, until the name changes.
    const bool ready = !ChecklistRules::normalizeTemplateName(m_name->text()).isEmpty() && !m_store->isWorking()
        && !m_clash.has_value();
    OButton::setEnabledFaded(m_save, ready);
}

// Clearing the field would emit textChanged and run refreshForm halfway through the switch, so the
// signal is blocked and the clash reset by hand. m_saving is set before refresh, which then shows
// the form, so the name field is visible when it gets the focus.
void ChecklistTemplatePicker::startSaving()
{
    {
        const QSignalBlocker quiet(m_name);
        m_name->clear();
    }
    m_clash.reset();
    m_saving = true;
    refresh();
    m_name->setFocus(Qt::OtherFocusReason);
}

// chosen is taken by value, so the coroutine owns its copy while refreshes during the wait rebuild
// the rows and destroy the click handlers holding theirs.
QCoro::Task<void> ChecklistTemplatePicker::apply(ChecklistTemplate chosen)
{
    QPointer<ChecklistTemplatePicker> self(this);
    QPointer<CardChecklistStore> store(m_store);
    if (!store)
        co_return;
    const CardChecklistStore::ApplyOutcome outcome = co_await store->applyTemplate(chosen);
    // Closed on the apply's own answer: a stale error says nothing about this apply, and an
    // apply turned away as busy did nothing.
    if (self && outcome.applied() && m_onDone)
        m_onDone();
}

// Return in the name field comes here whatever the button's state, so the conditions behind it are
// tested again. A stored template ends with a notice and m_onDone; a taken name keeps the form
// open; another result changes nothing here.
QCoro::Task<void> ChecklistTemplatePicker::save()
{
    QPointer<ChecklistTemplatePicker> self(this);
    QPointer<CardChecklistStore> store(m_store);
    const QString typed = m_name->text();
    if (!store || ChecklistRules::normalizeTemplateName(typed).isEmpty() || m_clash || store->isWorking())
        co_return;
    const CardChecklistStore::SaveTemplateResult result = co_await store->saveAsTemplate(typed);
    if (!self || !store)
        co_return;
    if (const auto *saved = std::get_if<CardChecklistStore::Saved>(&result)) {
        store->setNotice(QStringLiteral(u"Saved “%1” as a template.").arg(saved->stored.name));
        m_saving = false;
        if (m_onDone)
            m_onDone();
        co_return;
    }
    if (const auto *taken = std::get_if<CardChecklistStore::NameTaken>(&result)) {
        // With the existing template known, the form can offer to replace its items or explain why
        // not. Without it there is nothing to replace, so the user gets the error alone.
        if (taken->existing) {
            m_clash = taken->existing;
            refreshForm();
        } else {
            store->setLastError(QStringLiteral("A template with this name already exists. Choose another name."));
        }
    }
}

// Overwrites the items of the template whose name clashed. Without a result the form stays open,
// and the user can try again or go back.
QCoro::Task<void> ChecklistTemplatePicker::replace()
{
    QPointer<ChecklistTemplatePicker> self(this);
    QPointer<CardChecklistStore> store(m_store);
    if (!store || !m_clash)
        co_return;
    // Copied before the wait, because typing in the name field resets m_clash and the notice below
    // still needs the name.
    const ChecklistTemplate existing = *m_clash;
    const std::optional<ChecklistTemplate> updated = co_await store->replaceTemplateItems(existing);
    if (!self || !store || !updated)
        co_return;
    store->setNotice(QStringLiteral(u"Updated “%1”.").arg(existing.name));
    m_saving = false;
    if (m_onDone)
        m_onDone();
}
