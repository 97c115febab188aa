/*
 * Edits a card's caption and hashtags and copies the two as one post. Typing goes from a field
 * into the editor's draft, and draftChanged brings the draft back through refresh(), so the draft
 * is the one source for the fields, the count and the copy button. The "Copied" state is kept
 * apart from the draft, in a CopiedPostFlag that hangs on the editor, which lets several groups on
 * one editor show it together. A copy sets the flag and a timer takes it back.
 */
#include "OlvarApp/CardInspector/CardPostGroup.h"

#include "OlvarData/CardDraft/CardDraftEditor.h"
#include "OlvarData/CardDraft/CardPostRules.h"
#include "OlvarUI/Components/GrowingTextEdit.h"
#include "OlvarApp/SectionLook/InspectorPills.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// In milliseconds and shared by all groups; it is read at the moment of a copy, so a change does
// not touch timers already running.
int copiedDuration = 1600;

// The count of hashtags on a paper capsule.
class CountBadge : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block ends this painter before QLabel paints its text, because a widget
            // can have just one active painter at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // The half-pixel inset keeps a 1-pixel outline inside the widget: a 20 by 16 badge
            // gets its edge from 0.5 to 19.5 across and 0.5 to 15.5 down.
            Painting::capsule(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), oColor(OColors::paper),
                              oColor(OColors::hairline), 1);
        }
        QLabel::paintEvent(event);
    }
};

GrowingTextEdit *postField(int minLines, const QString &placeholder, QWidget *parent)
{
    auto *field = new GrowingTextEdit(minLines, 12, false, parent);
    field->setPlaceholder(placeholder);
    InspectorStyle::dress(field, OFont::callout(), OColors::ink);
    return field;
}

} // namespace

void CardPostGroup::setCopiedDuration(int milliseconds)
{
    copiedDuration = milliseconds;
}

// Fields follow the order of the given sections. One that is not asked for stays a null pointer,
// which refresh() has to allow for.
CardPostGroup::CardPostGroup(CardDraftEditor *editor, const QList<CardSection> &sections, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_box(new InspectorBox(18, this))
    , m_copy(new CopyPostButton(this))
{
    setObjectName(QStringLiteral("postGroup"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    // The C locale makes the capitals the same whatever language the system uses.
    header->addWidget(new SymbolLabel(QStringLiteral("megaphone"), QLocale::c().toUpper(QStringLiteral("Post")),
                                      InspectorStyle::captionTracked(), OColors::inkTertiary, this));
    header->addStretch();
    header->addWidget(m_copy);
    column->addLayout(header);

    auto *box = new QVBoxLayout(m_box);
    box->setContentsMargins(12, 12, 12, 12);
    box->setSpacing(12);
    for (const CardSection section : sections) {
        auto *part = new QVBoxLayout;
        part->setSpacing(6);
        if (section == CardSection::Caption) {
            part->addWidget(InspectorStyle::label(QStringLiteral("Caption"), OFont::caption(), OColors::inkSecondary,
                                                  m_box));
            m_caption = postField(3, QStringLiteral("Write the caption you'll post with this content\u2026"), m_box);
            m_caption->setObjectName(QStringLiteral("captionField"));
            m_caption->setAccessibleName(QStringLiteral("Caption"));
            // The field is filled before textChanged is connected, so opening a card does not
            // count as an edit of its draft.
            m_caption->setTextIfChanged(editor->draft().caption);
            connect(m_caption, &QTextEdit::textChanged, this, [this] {
                const QString text = m_caption->text();
                m_editor->edit([&](CardDraft &d) { d.caption = text; });
            });
            part->addWidget(new OFieldFrame(m_caption, QMargins(12, 10, 12, 10), 12, m_box));
        } else if (section == CardSection::Hashtags) {
            auto *title = new QHBoxLayout;
            title->setSpacing(8);
            title->addWidget(InspectorStyle::label(QStringLiteral("Hashtags"), OFont::caption(), OColors::inkSecondary,
                                                   m_box));
            m_count = new CountBadge(m_box);
            m_count->setTextFormat(Qt::PlainText);
            InspectorStyle::dress(m_count, OFont::caption(), OColors::inkSecondary);
            m_count->setObjectName(QStringLiteral("hashtagCount"));
            m_count->setContentsMargins(7, 1, 7, 1);
            title->addWidget(m_count);
            title->addStretch();
            part->addLayout(title);
            m_hashtags = postField(2, QStringLiteral("#travel #vlog #creator"), m_box);
            m_hashtags->setObjectName(QStringLiteral("hashtagsField"));
            m_hashtags->setAccessibleName(QStringLiteral("Hashtags"));
            // Filled before the connection for the same reason as the caption.
            m_hashtags->setTextIfChanged(editor->draft().hashtags);
            connect(m_hashtags, &QTextEdit::textChanged, this, [this] {
                const QString text = m_hashtags->text();
                m_editor->edit([&](CardDraft &d) { d.hashtags = text; });
            });
            part->addWidget(new OFieldFrame(m_hashtags, QMargins(12, 10, 12, 10), 12, m_box));
        }
        box->addLayout(part);
    }
    column->addWidget(m_box);

    connect(m_copy, &QAbstractButton::clicked, this, [this] { copyPost(); });
    connect(editor, &CardDraftEditor::draftChanged, this, &CardPostGroup::refresh);
    connect(CopiedPostFlag::of(editor), &CopiedPostFlag::changed, this, &CardPostGroup::refresh);
    // Nothing has been signalled yet, so the count and the button get their first state here.
    refresh();
}

// Runs for a change of the draft and for a change of the flag, and sets everything from their
// current values, so it can be called at any time and in any order.
void CardPostGroup::refresh()
{
    const CardDraft &draft = m_editor->draft();
    if (m_caption)
        m_caption->setTextIfChanged(draft.caption);
    if (m_hashtags)
        m_hashtags->setTextIfChanged(draft.hashtags);
    if (m_count) {
        const qsizetype count = CardPostRules::hashtagCount(draft.hashtags);
        m_count->setText(QString::number(count));
        // With no hashtags the badge is hidden and does not show a 0.
        m_count->setVisible(count > 0);
    }
    // This is the same text that copyPost() tests, so the button is enabled exactly when there is
    // something to copy. It takes in both parts: a box with just an empty caption can still copy
    // hashtags edited in another box.
    m_copy->setEnabled(!CardPostRules::copyPostText(draft.caption, draft.hashtags).isEmpty());
    m_copy->setCopied(CopiedPostFlag::of(m_editor)->isCopied());
}

// Reads the draft and not the fields, since this group may lack one of the two.
bool CardPostGroup::copyPost()
{
    const CardDraft &draft = m_editor->draft();
    const QString text = CardPostRules::copyPostText(draft.caption, draft.hashtags);
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    // The flag is also the timer's context object, so if it is destroyed with the editor before
    // the time is up, the callback does not run.
    CopiedPostFlag *flag = CopiedPostFlag::of(m_editor);
    flag->setCopied(true);
    // Each copy clears the flag 1.6 s later; a later copy does not push the first one back.
    QTimer::singleShot(copiedDuration, flag, [flag] { flag->setCopied(false); });
    return true;
}

// Finds the flag among the object's direct children, or makes it on the first call. The new flag
// becomes a child, so later calls find the same one and the parent deletes it. The object must not
// be null.
CopiedPostFlag *CopiedPostFlag::of(QObject *inspectorState)
{
    auto *flag = inspectorState->findChild<CopiedPostFlag *>(QString(), Qt::FindDirectChildrenOnly);
    return flag ? flag : new CopiedPostFlag(inspectorState);
}
