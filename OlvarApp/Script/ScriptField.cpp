#include "OlvarApp/Script/ScriptField.h"

#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Script/ScriptFocusHost.h"
#include "OlvarApp/Script/ScriptFocusMode.h"
#include "OlvarApp/Script/ScriptFormatToolbar.h"
#include "OlvarApp/Script/ScriptTextView.h"
#include "OlvarApp/Script/ScriptWordCount.h"
#include "OlvarApp/Script/TeleprompterButton.h"
#include "OlvarApp/Services/CardModes.h"
#include "OlvarCore/Html/HTMLText.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Components/SidewaysStrip.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace {

// The rounded surface the editor sits on; the editor draws no ground of its own.
class EditorBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Painting::roundedRect(painter, QRectF(rect()), 12, oColor(OColors::surface), oColor(OColors::hairline), 1);
    }
};

OSymbolButton *headerButton(const QString &symbol, const QString &help, QWidget *parent)
{
    OSymbolButton::Look look;
    look.symbol = symbol;
    look.symbolSize = 15;
    look.tint = OColors::inkSecondary;
    auto *button = new OSymbolButton(look, parent);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QFont trackedCaption()
{
    QFont font = OFont::caption();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

} // namespace

ScriptField::ScriptField(Options options, ScriptEditorController *controller, std::function<QString()> html,
                         std::function<void(const QString &)> setHTML, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_controller(controller)
    , m_html(std::move(html))
    , m_setHTML(std::move(setHTML))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel *title = plainLabel(m_options.title.toUpper(), trackedCaption(), this);
    tint(title, OColors::inkTertiary);
    header->addWidget(title);
    header->addStretch();
    if (m_options.onTeleprompter) {
        m_teleprompter = new TeleprompterButton(this);
        m_teleprompter->setObjectName(QStringLiteral("teleprompterButton"));
        // Nothing to open yet stays disabled rather than doing nothing.
        m_teleprompter->setEnabled(bool(*m_options.onTeleprompter));
        connect(m_teleprompter, &QAbstractButton::clicked, this, [this] {
            m_controller->commitHTML();
            if (*m_options.onTeleprompter)
                (*m_options.onTeleprompter)();
        });
        header->addWidget(m_teleprompter);
    }
    if (m_options.onHistory) {
        m_history = headerButton(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Version history"), this);
        m_history->setObjectName(QStringLiteral("historyButton"));
        m_history->setEnabled(bool(*m_options.onHistory));
        connect(m_history, &QAbstractButton::clicked, this, [this] {
            // A pending pause of typing must not land on top of what the history restores.
            m_controller->commitHTML();
            if (*m_options.onHistory)
                (*m_options.onHistory)();
        });
        header->addWidget(m_history);
    }
    m_focus = headerButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Focus mode"), this);
    m_focus->setObjectName(QStringLiteral("focusButton"));
    connect(m_focus, &QAbstractButton::clicked, this, &ScriptField::openFocusMode);
    header->addWidget(m_focus);
    column->addLayout(header);

    QWidget *image = m_options.cardID && m_options.imageButton ? m_options.imageButton(controller) : nullptr;
    // A panel narrower than the toolbar scrolls it sideways rather than widening to fit it.
    column->addWidget(new SidewaysStrip(new ScriptFormatToolbar(controller, image), this));

    m_box = new EditorBox(this);
    auto *boxLayout = new QGridLayout(m_box);
    boxLayout->setContentsMargins(4, 4, 4, 4);
    m_placeholder = plainLabel(m_options.placeholder, OFont::body(), m_box);
    tint(m_placeholder, OColors::inkTertiary);
    m_placeholder->setContentsMargins(7, 10, 7, 0);
    m_placeholder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_editor = new ScriptTextView(controller, m_box);
    m_editor->setAccessibleName(m_options.title);
    m_editor->setMinimumEditorHeight(m_options.minHeight);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without a scroll bar the editor must be at least as tall as its text in any panel, or the
    // text below would be reachable only by the wheel inside the editor.
    m_editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    boxLayout->addWidget(m_placeholder, 0, 0);
    boxLayout->addWidget(m_editor, 0, 0);
    m_placeholder->lower();
    column->addWidget(m_box);

    if (m_options.showWordCount) {
        m_words = plainLabel(QString(), OFont::caption(), this);
        m_words->setObjectName(QStringLiteral("wordCount"));
        tint(m_words, OColors::inkTertiary);
        column->addWidget(m_words);
    }

    // A click on the toolbar or the header must leave the keyboard in the editor: without this,
    // focus goes to the nearest scrolling panel around the field and the next keys are lost.
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(m_editor);
    setAccessibleName(m_options.title);

    controller->onHTMLChange = [this](const QString &committed) {
        if (m_setHTML)
            m_setHTML(committed);
        refresh();
    };
    controller->setHTML(m_html ? m_html() : QString());
    connect(controller, &ScriptEditorController::isUploadingImageChanged, this, &ScriptField::refresh);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

ScriptField::~ScriptField()
{
    // Focus mode belongs to the field that opened it: it closes when the field goes, and hands
    // nothing back to a field half destroyed.
    m_leaving = true;
    if (m_host) {
        disconnect(m_host, nullptr, this, nullptr);
        m_host->dismiss();
    }
}

ScriptEditorController *ScriptField::controller() const
{
    return m_controller;
}

void ScriptField::htmlChanged()
{
    const QString html = m_html ? m_html() : QString();
    // Under focus mode the field waits: it takes the document once it is seen again.
    if (m_host && m_host->isPresented()) {
        m_reloadWhenShown = true;
    } else {
        m_controller->setHTML(html);
    }
    refresh();
}

void ScriptField::refresh()
{
    const QString html = m_html ? m_html() : QString();
    m_placeholder->setVisible(HTMLText::plainText(html).isEmpty());
    if (m_words)
        m_words->setText(ScriptWordCount::line(html));
    if (m_teleprompter)
        m_teleprompter->setHTML(html);
    m_focus->setEnabled(!m_controller->isUploadingImage());
}

QString ScriptField::wordCountText() const
{
    return m_words ? m_words->text() : QString();
}

void ScriptField::openFocusMode()
{
    m_controller->commitHTML();
    ScriptFocusHost *host = ScriptFocusHost::of(this);
    if (!host)
        return;
    m_host = host;
    ScriptFocusDocument document;
    document.title = m_options.title;
    document.placeholder = m_options.placeholder;
    document.cardID = m_options.cardID;
    document.html = m_html;
    document.previewFetch = m_controller->previewFetch();
    QPointer<ScriptField> self(this);
    document.setHTML = [self](const QString &html) {
        if (!self)
            return;
        if (self->m_setHTML)
            self->m_setHTML(html);
        // A field going away (its controller perhaps already gone) only passes the text on.
        if (self->m_leaving)
            return;
        self->m_reloadWhenShown = true;
        self->refresh();
    };
    if (m_options.cardID)
        document.imageButton = m_options.imageButton;
    connect(host, &ScriptFocusHost::presentedChanged, this, &ScriptField::focusPresentedChanged, Qt::UniqueConnection);
    host->present(document);
    m_openedFocusMode = true;
    // Focus mode shows the card's document: it closes with the card, its text handed over first.
    if (CardModes *modes = CardModes::of(this)) {
        const QPointer<ScriptFocusMode> mode = host->mode();
        modes->track(mode, QStringLiteral("Focus mode"), [mode] {
            if (mode)
                mode->done();
        });
    }
}

void ScriptField::focusPresentedChanged(bool presented)
{
    // Every opening clears the mark; the field that opened this one sets it again afterwards.
    const bool openedHere = std::exchange(m_openedFocusMode, false);
    if (presented)
        return;
    // Seen again: the field takes what focus mode wrote, once. Nothing was typed here meanwhile
    // (the field was covered), so the text is replaced even if the caret is back in it.
    if (m_reloadWhenShown) {
        m_reloadWhenShown = false;
        const QString html = m_html ? m_html() : QString();
        if (m_controller->lastLoadedHTML() != html)
            m_controller->reload(html);
        refresh();
    }
    // The writer goes on where focus mode was opened: hiding the focus editor would otherwise pass
    // the keyboard to whatever comes next in the window, and the next keys would go there.
    if (openedHere && isVisible())
        m_editor->setFocus(Qt::OtherFocusReason);
}

void ScriptField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_reloadWhenShown && !(m_host && m_host->isPresented())) {
        m_reloadWhenShown = false;
        m_controller->setHTML(m_html ? m_html() : QString());
        refresh();
    }
}
