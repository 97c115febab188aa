/*
 * Builds a dialog that gathers a title, a platform and a priority and hands them over in a signal.
 * Each edit of the title runs refresh, which switches the Add button, while the button and the
 * Return key both lead to submit, where the title is trimmed and the sending is limited to one
 * time. The pickers keep their enum values as integer item data, which the accessors cast back. An
 * appearance change sets the colours again and refills the pickers.
 */
#include "OlvarUI/Components/AddCardSheet.h"

#include "OlvarCore/Text/UnicodeText.h"
#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Hands the caption label back through captionLabel, because the caller has to tint it again
// whenever the appearance changes. The label shows the caption in capitals, while the picker's
// accessible name keeps the caption as written.
QWidget *pickerColumn(const QString &caption, QComboBox *picker, QWidget *parent, QLabel **captionLabel)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    QFont font = OFont::caption();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    *captionLabel = plainLabel(caption.toUpper(), font, column);
    layout->addWidget(*captionLabel);
    layout->addWidget(picker);
    picker->setAccessibleName(caption);
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return column;
}

} // namespace

AddCardSheet::AddCardSheet(const QString &stageLabel, ContentPlatform defaultPlatform, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("New card"));
    SheetPresenter::attach(this);
    setMinimumWidth(360);
    setMaximumWidth(460);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto *header = new QVBoxLayout;
    header->setSpacing(3);
    auto *heading = plainLabel(QStringLiteral("New card"), OFont::title3(), this);
    m_header = plainLabel(headerLine(stageLabel), OFont::footnote(), this);
    m_header->setWordWrap(true);
    header->addWidget(heading);
    header->addWidget(m_header);
    layout->addLayout(header);

    m_title = new QLineEdit(this);
    m_title->setPlaceholderText(QStringLiteral("Card title"));
    m_title->setAccessibleName(QStringLiteral("Card title"));
    m_title->setFrame(false);
    m_title->setFont(OFont::body());
    m_title->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    layout->addWidget(new OFieldFrame(m_title, QMargins(12, 10, 12, 10), 12, this));

    m_platform = new QComboBox(this);
    m_priority = new QComboBox(this);
    // The items must exist before findData can look up the defaults below. Both pickers are still
    // empty at this point, so this first fill has no earlier selection to restore.
    fillPickers();
    m_platform->setCurrentIndex(m_platform->findData(int(defaultPlatform)));
    m_priority->setCurrentIndex(m_priority->findData(int(CardPriority::Normal)));
    auto *pickers = new QHBoxLayout;
    pickers->setSpacing(12);
    QLabel *platformCaption = nullptr;
    QLabel *priorityCaption = nullptr;
    pickers->addWidget(pickerColumn(QStringLiteral("Platform"), m_platform, this, &platformCaption), 1, Qt::AlignTop);
    pickers->addWidget(pickerColumn(QStringLiteral("Priority"), m_priority, this, &priorityCaption), 1, Qt::AlignTop);
    layout->addLayout(pickers);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    OCapsuleButton::Look cancelLook;
    cancelLook.font = OFont::subheadline();
    cancelLook.foreground = OColors::inkSecondary;
    cancelLook.fill.reset();
    cancelLook.paddingY = 8;
    cancelLook.feedback.reset();
    m_cancel = new OCapsuleButton(QStringLiteral("Cancel"), cancelLook, this);
    OCapsuleButton::Look addLook;
    addLook.font = OFont::system(14, QFont::DemiBold);
    addLook.paddingX = 16;
    addLook.paddingY = 8;
    addLook.disabledOpacity = 0.4;
    addLook.feedback.reset();
    m_add = new OCapsuleButton(QStringLiteral("Add"), addLook, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_add);
    layout->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, &AddCardSheet::cancelRequested);
    connect(m_add, &QAbstractButton::clicked, this, &AddCardSheet::submit);
    connect(m_title, &QLineEdit::returnPressed, this, &AddCardSheet::submit);
    connect(m_title, &QLineEdit::textChanged, this, &AddCardSheet::refresh);
    // Palettes hold resolved colours and do not follow the theme by themselves, so they are set
    // again on each change. The caption pointers are copied into the lambda, so it has to be
    // created after pickerColumn has filled them.
    auto recolour = [this, heading, platformCaption, priorityCaption] {
        tint(heading, OColors::ink);
        tint(m_header, OColors::inkSecondary);
        tint(platformCaption, OColors::inkTertiary);
        tint(priorityCaption, OColors::inkTertiary);
        QPalette field = m_title->palette();
        field.setColor(QPalette::Text, oColor(OColors::ink));
        field.setColor(QPalette::PlaceholderText, oColor(OColors::inkTertiary));
        m_title->setPalette(field);
        fillPickers();
        update();
    };
    connect(&Theme::instance(), &Theme::appearanceChanged, this, recolour);
    recolour();
    // The title starts empty and no textChanged has been emitted yet, so this call is what
    // disables Add at the start.
    refresh();
}

QString AddCardSheet::headerLine(const QString &stageLabel)
{
    return QStringLiteral("Adding to “") + stageLabel + QStringLiteral("”.");
}

void AddCardSheet::setStageLabel(const QString &stageLabel)
{
    m_header->setText(headerLine(stageLabel));
}

// Rebuilds both lists because the icons are made in the ink colour of the moment. The selection is
// carried over by index, which works as long as the items keep a fixed order. With Instagram
// chosen the saved index is 1; clearing and adding the first item moves the picker to 0, and the
// restore puts it back to 1. An index of -1 means the picker was empty, and nothing is restored.
void AddCardSheet::fillPickers()
{
    const QColor ink = oColor(OColors::ink);
    const int platformIndex = m_platform->currentIndex();
    const int priorityIndex = m_priority->currentIndex();
    m_platform->clear();
    for (ContentPlatform p :
         {ContentPlatform::Youtube, ContentPlatform::Instagram, ContentPlatform::Tiktok, ContentPlatform::Podcast,
          ContentPlatform::Twitter, ContentPlatform::Linkedin, ContentPlatform::Other})
        m_platform->addItem(Symbols::icon(CardMeta::symbol(p), ink), CardMeta::label(p), int(p));
    m_priority->clear();
    for (CardPriority p : {CardPriority::Low, CardPriority::Normal, CardPriority::High, CardPriority::Urgent})
        m_priority->addItem(Symbols::icon(CardMeta::symbol(p), ink), CardMeta::label(p), int(p));
    if (platformIndex >= 0)
        m_platform->setCurrentIndex(platformIndex);
    if (priorityIndex >= 0)
        m_priority->setCurrentIndex(priorityIndex);
}

// Returns the text as typed, whereas addRequested carries the trimmed title.
QString AddCardSheet::title() const
{
    return m_title->text();
}

ContentPlatform AddCardSheet::platform() const
{
    return ContentPlatform(m_platform->currentData().toInt());
}

CardPriority AddCardSheet::priority() const
{
    return CardPriority(m_priority->currentData().toInt());
}

// Uses the same trimming and emptiness test as submit, so Add is not offered for a title that
// submit would turn down. Keep the two in step.
bool AddCardSheet::canAdd() const
{
    return !UnicodeText::trimmed(m_title->text()).isEmpty();
}

void AddCardSheet::refresh()
{
    m_add->setEnabled(canAdd());
}

// Checks the title again because returnPressed comes straight here, whatever the state of the Add
// button.
void AddCardSheet::submit()
{
    const QString title = UnicodeText::trimmed(m_title->text());
    if (title.isEmpty() || m_submitted)
        return;
    // Set before the signal goes out, so a slot that leads back into submit cannot send the card
    // twice. Nothing here resets it, so another card needs a new sheet.
    m_submitted = true;
    emit addRequested(title, platform(), priority());
}

// Leaves out QDialog::reject, which would hide the dialog. QDialog also calls this when a visible
// dialog is asked to close, and ignores that close if the dialog is still visible afterwards, so a
// presenter should not count on close() alone.
void AddCardSheet::reject()
{
    emit cancelRequested();
}

// Return stops here so that QDialog does not click a default button of its own choosing. QLineEdit
// passes the key on after emitting returnPressed, so one press in the title field can call submit
// twice; m_submitted absorbs the second call.
void AddCardSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_add->isEnabled())
            submit();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AddCardSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus waits for the next pass of the event loop, after the show event has been handled. With
    // m_title as the timer's context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_title, [title = m_title] { title->setFocus(Qt::OtherFocusReason); });
}

// The colour is looked up at each paint, so the update() in recolour is enough to bring in a new
// background.
void AddCardSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), oColor(OColors::paper));
}
