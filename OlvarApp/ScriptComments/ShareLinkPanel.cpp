/*
 * Shows the state of the script's share link and offers the actions that fit it. rebuild() throws
 * the old content away and has fill() build new widgets from what the store holds: loading,
 * failed, not shared or shared, with the editors listed only for edit access. Clicks are passed to
 * the sheet; the panel itself only reads the store. Nothing here listens to the store, so new
 * state appears only when rebuild() runs again. The two menus are filled when opened and belong to
 * the panel, not to the replaceable content.
 */
#include "OlvarApp/ScriptComments/ShareLinkPanel.h"

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/ScriptComments/CardScriptCommentsSheet.h"
#include "OlvarApp/ScriptComments/ScriptCommentsControls.h"
#include "OlvarApp/ScriptComments/ScriptCommentsTexts.h"

#include "OlvarCore/Script/ScriptCommentRules.h"
#include "OlvarData/ScriptComments/CardScriptCommentsStore.h"
#include "OlvarUI/Components/ClampedLabel.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OChip.h"
#include "OlvarUI/Components/OChipButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>

namespace {

using InspectorStyle::label;
using InspectorStyle::weighted;

// The link on one line, shortened in its middle when the row is too narrow.
class LinkText : public QWidget
{
public:
    LinkText(const QString &text, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
    {
        setObjectName(QStringLiteral("shareLinkText"));
        // An ignored width hint lets the layout squeeze a long link instead of widening the panel;
        // paintEvent() then shortens what is drawn.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The tooltip carries the whole link, since the drawn one may have lost its middle.
        setToolTip(Painting::plainToolTip(text));
    }
    // Returns the full link even when a shortened one is on screen.
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(OFont::footnote());
        return {metrics.horizontalAdvance(m_text), metrics.height()};
    }
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(OFont::footnote());
        painter.setPen(oColor(OColors::ink));
        // Measured with the painter's own font, set above, and with the current width, so a resize
        // shortens the link anew.
        const QString shown = painter.fontMetrics().elidedText(m_text, Qt::ElideMiddle, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    QString m_text;
};

// The button takes its text as accessible name too; a caller that needs a longer one sets it
// afterwards, as addEditors() does.
TextSymbolButton *textButton(const QString &text, const QFont &font, OColorRef color, const QString &name,
                             QWidget *parent)
{
    TextSymbolButton::Look look;
    look.text = text;
    look.font = font;
    look.color = color;
    auto *button = new TextSymbolButton(look, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

// A null store is allowed and leaves just the caption. The sheet is used without a check and must
// not be null.
ShareLinkPanel::ShareLinkPanel(CardScriptCommentsStore *store, CardScriptCommentsSheet *sheet, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_sheet(sheet)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("shareLinkPanel"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    rebuild();
}

void ShareLinkPanel::rebuild()
{
    if (m_content) {
        // The rebuild may come from a click on a button inside this content, so deleting it at
        // once could destroy the sender in the middle of its signal. Hiding it first takes it off
        // the screen and out of the layout's space until the event loop deletes it.
        m_content->hide();
        m_content->deleteLater();
    }
    // Must be replaced before fill() runs, because the functions below put their widgets into
    // m_content and fetch its layout.
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_column->addWidget(m_content);
    fill(column);
    // On show at once, not once the event loop shows what a visible parent was given.
    m_content->show();
}

void ShareLinkPanel::fill(QVBoxLayout *column)
{
    column->addWidget(InspectorStyle::sectionCaption(QStringLiteral("Share link"), m_content));
    if (!m_store)
        return;
    // Until the share has loaded, only the caption shows, with a note if loading failed. Going on
    // would tell the user the script is private before that is known.
    if (!m_store->shareLoaded()) {
        if (m_store->shareLoadFailed()) {
            QLabel *failed = label(QStringLiteral("Couldn't load the sharing settings."), OFont::footnote(),
                                   OColors::inkSecondary, m_content);
            failed->setObjectName(QStringLiteral("shareLoadFailed"));
            column->addWidget(failed);
        }
        return;
    }
    const std::optional<ScriptShare> &share = m_store->share();
    // addSharedState() dereferences both the share and its URL unchecked, so both are tested here.
    // A share that is inactive or has no URL counts as not shared.
    if (share && share->isActive && m_store->shareURL())
        addSharedState();
    else
        addNotSharedState();
}

void ShareLinkPanel::addNotSharedState()
{
    // The cast relies on rebuild() having given m_content a QVBoxLayout; addSharedState() and
    // addEditors() do the same.
    auto *column = static_cast<QVBoxLayout *>(m_content->layout());
    QLabel *privateNote = label(QStringLiteral("Only people in this workspace can see the script."), OFont::footnote(),
                                OColors::inkSecondary, m_content);
    privateNote->setWordWrap(true);
    column->addWidget(privateNote);
    auto *prompt = new QWidget(m_content);
    prompt->setObjectName(QStringLiteral("sharePrompt"));
    auto *row = new QHBoxLayout(prompt);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Makes one of the two offers. The access value is what the sheet's share() receives,
    // "comment" or "view"; the text is only for the reader.
    const auto offerSharing = [this, prompt, row](const QString &text, const QString &name, const QString &access) {
        auto *button = new OButton(OButton::Style::Secondary, text, prompt);
        button->setObjectName(name);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setMinimumWidth(button->sizeHint().width() + 24);
        // The lambda runs long after this function has returned, so it holds its own copies of the
        // sheet pointer and the access value.
        connect(button, &QAbstractButton::clicked, m_sheet, [sheet = m_sheet, access] { sheet->share(access); });
        row->addWidget(button);
    };
    offerSharing(QStringLiteral("Share for comments"), QStringLiteral("shareForComments"), QStringLiteral("comment"));
    offerSharing(QStringLiteral("Share view-only"), QStringLiteral("shareViewOnly"), QStringLiteral("view"));
    row->addStretch(1);
    // Disabling the parent disables both buttons, so no second request starts from here while one
    // is being saved. They come back with a later rebuild().
    prompt->setEnabled(!m_store->isSavingShare());
    column->addWidget(prompt);
    QLabel *web = label(QStringLiteral("Anyone with the link can open it; no Olvar account needed. Add a password on the web."),
                        OFont::caption(), OColors::inkTertiary, m_content);
    web->setWordWrap(true);
    column->addWidget(web);
}

void ShareLinkPanel::addSharedState()
{
    auto *column = static_cast<QVBoxLayout *>(m_content->layout());
    // Reached only from fill(), which has checked that both optionals hold a value. The link is
    // copied because the click handlers keep using it after this function ends.
    const ScriptShare share = *m_store->share();
    const QUrl link = *m_store->shareURL();
    // One time for the visitor, editing and last-edit lines, so they are judged at the same
    // moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();

    auto *linkRow = new QHBoxLayout;
    linkRow->setSpacing(8);
    auto *glyph = new QLabel(m_content);
    glyph->setPixmap(Symbols::pixmap(QStringLiteral("link"), 14, oColor(OColors::inkTertiary), devicePixelRatioF()));
    linkRow->addWidget(glyph);
    // Takes the row's spare width, which keeps the copy and share buttons at the right edge.
    linkRow->addWidget(new LinkText(link.toString(QUrl::FullyEncoded), m_content), 1);
    // Reads copied() at build time, so a rebuild shortly after copying still shows "Copied".
    auto *copy = textButton(m_sheet->copied() ? QStringLiteral("Copied") : QStringLiteral("Copy"),
                            weighted(OFont::caption(), QFont::DemiBold), OColors::ink, QStringLiteral("copyLink"),
                            m_content);
    connect(copy, &QAbstractButton::clicked, m_sheet, [sheet = m_sheet, link] { sheet->copyLink(link); });
    // The button is the connection's context, so the connection ends when a rebuild deletes it.
    // With the sheet as context, old lambdas would go on using a deleted button.
    connect(m_sheet, &CardScriptCommentsSheet::copiedChanged, copy, [copy, sheet = m_sheet] {
        // Changes a copy of the look, so font and colour stay, and setLook() updates the
        // accessible name along with the text.
        TextSymbolButton::Look look = copy->look();
        look.text = sheet->copied() ? QStringLiteral("Copied") : QStringLiteral("Copy");
        copy->setLook(look);
    });
    linkRow->addWidget(copy);
    TextSymbolButton::Look shareLook;
    shareLook.symbol = QStringLiteral("square.and.arrow.up");
    shareLook.symbolSize = 15;
    shareLook.color = OColors::inkSecondary;
    auto *shareControl = new TextSymbolButton(shareLook, m_content);
    shareControl->setObjectName(QStringLiteral("shareLinkMenu"));
    // The button has a symbol and no text, so its accessible name would otherwise be empty.
    shareControl->setAccessibleName(QStringLiteral("Share the link"));
    shareControl->setToolTip(QStringLiteral("Share the link"));
    // Opens under the button's lower left corner. The menu is filled on the click, so it uses the
    // link the store holds then; popup() returns without waiting for a choice.
    connect(shareControl, &QAbstractButton::clicked, this,
            [this, shareControl] { shareMenu()->popup(shareControl->mapToGlobal(QPoint(0, shareControl->height()))); });
    linkRow->addWidget(shareControl);
    column->addLayout(linkRow);

    auto *accessRow = new QHBoxLayout;
    accessRow->setSpacing(8);
    OChip::Look badge;
    badge.text = ScriptCommentRules::accessLabel(share.access);
    badge.font = weighted(OFont::caption(), QFont::Medium);
    badge.symbol = QStringLiteral("chevron.down");
    badge.symbolSize = 8;
    badge.trailingSymbol = true;
    badge.spacing = 4;
    auto *access = new OChipButton(badge, m_content);
    access->setObjectName(QStringLiteral("accessMenu"));
    // The badge shows only the level; the prefix tells a screen reader what the level applies to.
    access->setAccessibleName(QStringLiteral("Link access: ") + badge.text);
    // Locked during a save for the same reason as the sharing offers.
    access->setEnabled(!m_store->isSavingShare());
    connect(access, &QAbstractButton::clicked, this,
            [this, access] { accessMenu()->popup(access->mapToGlobal(QPoint(0, access->height()))); });
    accessRow->addWidget(access);
    if (share.isPasswordProtected) {
        auto *lock = new SymbolLabel(QStringLiteral("lock.fill"), QStringLiteral("Password"), OFont::caption(),
                                     OColors::inkSecondary, m_content);
        lock->setObjectName(QStringLiteral("passwordBadge"));
        accessRow->addWidget(lock);
    }
    accessRow->addStretch(1);
    auto *stop = textButton(QStringLiteral("Stop sharing"), OFont::caption(), OColors::priorityHigh,
                            QStringLiteral("stopSharing"), m_content);
    connect(stop, &QAbstractButton::clicked, m_sheet, &CardScriptCommentsSheet::askToStopSharing);
    accessRow->addWidget(stop);
    column->addLayout(accessRow);

    QLabel *visitors
        = label(ScriptCommentsTexts::visitorSummary(share, now), OFont::caption(), OColors::inkTertiary, m_content);
    visitors->setObjectName(QStringLiteral("visitorSummary"));
    column->addWidget(visitors);
    if (share.access == QLatin1String("view")) {
        QLabel *hint = label(QStringLiteral("Visitors can read but not comment. Switch to Commenter to collect feedback."),
                             OFont::caption(), OColors::inkTertiary, m_content);
        hint->setWordWrap(true);
        column->addWidget(hint);
    }
    // What follows concerns editing through the link only. With view or comment access the editors
    // stay unlisted, even if the store has some.
    if (share.access != QLatin1String("edit"))
        return;
    QLabel *signIn = label(
        QStringLiteral("People sign in with a Olvar account to edit. Their changes go straight into this card’s script."),
        OFont::caption(), OColors::inkTertiary, m_content);
    signIn->setWordWrap(true);
    column->addWidget(signIn);
    // An empty optional adds no row, here and for the last edit below, so no gap is left.
    if (const std::optional<QString> editing = ScriptCommentsTexts::editingNowNote(share, now)) {
        auto *note = new SymbolLabel(QStringLiteral("pencil.circle.fill"), *editing, OFont::caption(),
                                     OColors::priorityMedium, m_content);
        note->setObjectName(QStringLiteral("editingNow"));
        column->addWidget(note);
    }
    if (const std::optional<QString> edited = ScriptCommentsTexts::lastLinkEdit(share, now)) {
        QLabel *line = label(*edited, OFont::caption(), OColors::inkTertiary, m_content);
        line->setObjectName(QStringLiteral("lastLinkEdit"));
        column->addWidget(line);
    }
    // Without editors the heading is left out as well.
    if (!m_store->editors().isEmpty())
        addEditors();
}

void ShareLinkPanel::addEditors()
{
    auto *column = static_cast<QVBoxLayout *>(m_content->layout());
    auto *list = new QWidget(m_content);
    list->setObjectName(QStringLiteral("linkEditors"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 2, 0, 0);
    rows->setSpacing(6);
    rows->addWidget(label(QStringLiteral("People who can edit"), weighted(OFont::caption(), QFont::DemiBold),
                          OColors::inkSecondary, list));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const ScriptShareEditor &editor : m_store->editors()) {
        auto *row = new QWidget(list);
        // The id tells the rows apart by object name; the widgets inside share names such as
        // "editorName" from row to row.
        row->setObjectName(QStringLiteral("editor-") + editor.id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        InitialsAvatar::Look avatar;
        avatar.side = 20;
        avatar.fontSize = 9;
        avatar.text = OColors::ink;
        avatar.disc = OColors::hairline;
        line->addWidget(new InitialsAvatar(editor.name, avatar, row));
        auto *text = new QVBoxLayout;
        text->setSpacing(0);
        // Decides the name's colour, the strike-through and the action together, so a struck name
        // goes with "Restore" and a plain one with "Remove".
        const bool removed = editor.isRemoved();
        auto *name = new ClampedLabel(editor.name, OFont::footnote(), removed ? OColorRef(OColors::inkTertiary)
                                                                              : OColorRef(OColors::ink),
                                      1, row);
        name->setObjectName(QStringLiteral("editorName"));
        name->setStruckThrough(removed);
        text->addWidget(name);
        auto *detail = new ClampedLabel(ScriptCommentsTexts::editorDetail(editor, now), OFont::caption(),
                                        OColors::inkTertiary, 1, row);
        detail->setObjectName(QStringLiteral("editorDetail"));
        text->addWidget(detail);
        line->addLayout(text, 1);
        auto *action = removed ? textButton(QStringLiteral("Restore"), OFont::caption(), OColors::ink,
                                            QStringLiteral("restoreEditor"), row)
                               : textButton(QStringLiteral("Remove"), OFont::caption(), OColors::priorityHigh,
                                            QStringLiteral("removeEditor"), row);
        // Adds the person's name, giving "Remove Ana"; otherwise the buttons of several rows would
        // sound alike.
        action->setAccessibleName(action->look().text + QLatin1Char(' ') + editor.name);
        // Captures the editor by value, because the loop's reference points into the store's list,
        // which may have changed by the time of the click. Restoring goes straight to the sheet's
        // restoreEditor(), while removing goes through askToRemoveEditor().
        connect(action, &QAbstractButton::clicked, m_sheet, [sheet = m_sheet, editor, removed] {
            if (removed)
                sheet->restoreEditor(editor);
            else
                sheet->askToRemoveEditor(editor);
        });
        line->addWidget(action);
        rows->addWidget(row);
    }
    column->addWidget(list);
}

// Finds the menu by name or creates it once, then empties it for the caller to fill. Being a child
// of the panel, it survives a rebuild() of the content. clear() deletes the actions the menu owns
// and their connections with them, so reopening doesn't pile up entries.
QMenu *ShareLinkPanel::menu(const QString &name)
{
    auto *made = findChild<QMenu *>(name, Qt::FindDirectChildrenOnly);
    if (!made) {
        made = new QMenu(this);
        made->setObjectName(name);
    }
    made->clear();
    return made;
}

QMenu *ShareLinkPanel::accessMenu()
{
    QMenu *list = menu(QStringLiteral("accessChoices"));
    // Checked again because the share may have gone since the button was built; the menu is then
    // returned empty.
    if (!m_store || !m_store->share())
        return list;
    const QString current = m_store->share()->access;
    for (const ScriptCommentRules::AccessLevel &level : ScriptCommentRules::offeredAccess()) {
        QAction *item = list->addAction(level.label);
        // Marks the level in force. The comparison uses the stored value, not the label.
        if (level.value == current)
            item->setIcon(Symbols::icon(QStringLiteral("checkmark"), oColor(OColors::ink)));
        item->setData(level.value);
        // The level's value is copied into the lambda, as the loop variable is gone when an entry
        // is chosen. Choosing the marked level calls share() too.
        connect(item, &QAction::triggered, m_sheet, [sheet = m_sheet, value = level.value] { sheet->share(value); });
    }
    return list;
}

QMenu *ShareLinkPanel::shareMenu()
{
    QMenu *list = menu(QStringLiteral("shareChoices"));
    if (!m_store || !m_store->shareURL())
        return list;
    // Copied, so both entries act on the link as it was when the menu opened.
    const QUrl link = *m_store->shareURL();
    connect(list->addAction(QStringLiteral("Email link…")), &QAction::triggered, m_sheet,
            [sheet = m_sheet, link] { sheet->openLink(ScriptCommentsTexts::shareMailURL(link)); });
    connect(list->addAction(QStringLiteral("Copy link")), &QAction::triggered, m_sheet,
            [sheet = m_sheet, link] { sheet->copyLink(link); });
    return list;
}

// Collects the words the panel currently displays. It searches m_content only, so old content
// still waiting for deletion adds nothing.
QStringList ShareLinkPanel::shownTexts() const
{
    QStringList texts;
    if (!m_content)
        return texts;
    for (QWidget *widget : m_content->findChildren<QWidget *>()) {
        // Asks about visibility relative to m_content, so the result doesn't depend on the panel's
        // window being on screen.
        if (!widget->isVisibleTo(m_content))
            continue;
        // The order matters: a TextSymbolButton is also a QAbstractButton but keeps its words in
        // its look, so it is tested before the general case. The link glyph is a QLabel with a
        // pixmap and no text, so it adds nothing. LinkText has no Q_OBJECT and needs dynamic_cast.
        // Avatars match no branch, so initials aren't listed.
        if (auto *l = qobject_cast<QLabel *>(widget); l && !l->text().isEmpty())
            texts << l->text();
        else if (auto *b = qobject_cast<TextSymbolButton *>(widget); b && !b->look().text.isEmpty())
            texts << b->look().text;
        else if (auto *o = qobject_cast<QAbstractButton *>(widget); o && !o->text().isEmpty())
            texts << o->text();
        else if (auto *c = dynamic_cast<ClampedLabel *>(widget))
            texts << c->text();
        else if (auto *s = dynamic_cast<SymbolLabel *>(widget))
            texts << s->text();
        else if (auto *chip = dynamic_cast<OChipButton *>(widget))
            texts << chip->look().text;
        else if (auto *t = dynamic_cast<LinkText *>(widget))
            texts << t->text();
    }
    return texts;
}
