/*
 * Shows one script version in a read-only text area under a bar with a back button, the title and
 * a restore button. What the text area holds depends on m_mode and on whether there is a previous
 * version; showsComparison() combines the two and build() writes the matching content. The
 * constructor, setMode() and a change of theme all go through build(), which replaces the whole
 * document. Leaving and restoring are passed outwards, through the back() signal and the
 * m_onRestore callback.
 */
#include "OlvarApp/Script/History/ScriptVersionDetailView.h"

#include "OlvarApp/Script/History/ScriptVersionComparison.h"
#include "OlvarApp/Script/History/ScriptVersionText.h"
#include "OlvarApp/Script/History/SegmentedPicker.h"

#include "OlvarUI/Components/BarSymbolButton.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/ThemedLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

// Members are initialised in the header's order, so m_version is already filled when m_title reads
// it. The parameter has been moved from by then and must not be used for the title.
ScriptVersionDetailView::ScriptVersionDetailView(ScriptVersion version, std::optional<ScriptVersion> previous,
                                                 bool isLatest, std::function<void()> onRestore, QWidget *parent)
    : QWidget(parent)
    , m_version(std::move(version))
    , m_previous(std::move(previous))
    , m_onRestore(std::move(onRestore))
    , m_back(barSymbolButton(QStringLiteral("chevron.left"), QStringLiteral("Back"), this))
    , m_title(ThemedLabel::text(ScriptVersionText::title(m_version), OFont::headline(), OColors::ink, this))
    , m_restore(new OButton(OButton::Style::Secondary, QStringLiteral("Restore"), this))
    , m_content(new QTextEdit(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 16, 8);
    bar->setSpacing(8);
    bar->addWidget(m_back);
    // With its width hint ignored, a long title cannot push the bar wider; it gets the space the
    // buttons leave.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_title, 1);
    m_restore->setMinimumWidth(96);
    m_restore->setAccessibleName(QStringLiteral("Restore"));
    OButton::setEnabledFaded(m_restore, !isLatest);
    bar->addWidget(m_restore);
    column->addLayout(bar);
    connect(m_back, &QAbstractButton::clicked, this, &ScriptVersionDetailView::back);
    connect(m_restore, &QAbstractButton::clicked, this, [this] {
        if (m_onRestore)
            m_onRestore();
    });

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 16, 16);
    body->setSpacing(16);
    // The oldest version has nothing to compare with: it gets no picker, m_picker stays null, and
    // build() shows the full text although m_mode is 0.
    if (m_previous) {
        m_picker = new SegmentedPicker({QStringLiteral("Changes"), QStringLiteral("Full text")}, this);
        m_picker->setAccessibleName(QStringLiteral("Show"));
        connect(m_picker, &SegmentedPicker::currentChanged, this, &ScriptVersionDetailView::setMode);
        body->addWidget(m_picker);
    }
    m_content->setReadOnly(true);
    m_content->setFrameShape(QFrame::NoFrame);
    m_content->setAccessibleName(QStringLiteral("Version text"));
    // Text to read and copy, not to type in: selectable with the mouse, and no caret, which the
    // keyboard's selection would bring. The keys still scroll it.
    m_content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_content->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_content->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    m_content->document()->setDocumentMargin(0);
    body->addWidget(m_content, 1);
    column->addLayout(body, 1);

    // Colours are character formats: a new appearance writes the content again.
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &ScriptVersionDetailView::build);
    build();
}

QString ScriptVersionDetailView::title() const
{
    return m_title->text();
}

bool ScriptVersionDetailView::showsComparison() const
{
    return m_mode == 0 && m_previous.has_value();
}

void ScriptVersionDetailView::setMode(int mode)
{
    if (mode == m_mode)
        return;
    // Stored before the picker is moved: should the picker report that same value back through
    // currentChanged, the nested call returns at the check above instead of building twice.
    m_mode = mode;
    if (m_picker)
        m_picker->setCurrent(mode == 0 ? 0 : 1);
    build();
}

void ScriptVersionDetailView::build()
{
    QTextDocument *document = m_content->document();
    if (showsComparison()) {
        // The earlier text goes first. Swapped, added words would appear as removed ones.
        ScriptVersionComparison::write(*document,
                                       WordDiff::diff(m_previous->contentText, m_version.contentText),
                                       Theme::instance().appearance());
    } else {
        // Plain text: line breaks and spacing as the version holds them.
        document->clear();
        document->setDefaultFont(OFont::body());
        QTextCharFormat ink;
        ink.setForeground(oColor(OColors::ink));
        QTextCursor cursor(document);
        cursor.insertText(m_version.contentText.isEmpty() ? QStringLiteral("Empty") : m_version.contentText, ink);
    }
    // Both branches write through a cursor of their own, so the view's cursor is put back to the
    // top here. A change of theme therefore scrolls back to the start as well.
    m_content->moveCursor(QTextCursor::Start);
}
