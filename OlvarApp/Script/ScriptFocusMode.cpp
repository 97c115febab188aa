/*
 * Builds the full-window editor around a controller of its own, loaded from the document's html
 * callback. Each commit goes to the document's setHTML first, then refresh() reads the HTML back
 * for the word count and the buttons. The text size moves along a fixed list of steps and is kept
 * in the settings for the next opening. Closing commits first and then calls onDone, which takes
 * the widget away.
 */
#include "OlvarApp/Script/ScriptFocusMode.h"

#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Script/ScriptFormatToolbar.h"
#include "OlvarApp/Script/ScriptTextView.h"
#include "OlvarApp/Script/ScriptWordCount.h"
#include "OlvarCore/Html/HTMLText.h"
#include "OlvarUI/Components/Hairline.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int columnWidth = 760;

// A row whose content is at most the column's width, centred in the window.
QHBoxLayout *centred(QWidget *inner, int left, int top, int right, int bottom)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(left, top, right, bottom);
    inner->setMaximumWidth(columnWidth);
    // The column grows to its width; what is left of the window goes evenly to both sides.
    row->addStretch(1);
    // With a window 1200 wide and side margins of 24, the row has 1152: the widget stops at 760
    // and the two stretches share the remaining 392, 196 each.
    row->addWidget(inner, 1000);
    row->addStretch(1);
    return row;
}

OSymbolButton *sizeButton(const QString &symbol, const QString &name, QWidget *parent)
{
    OSymbolButton::Look look;
    look.symbol = symbol;
    look.symbolSize = 16;
    auto *button = new OSymbolButton(look, parent);
    button->setAccessibleName(name);
    return button;
}

} // namespace

const QList<double> &ScriptFocusMode::readingScaleSteps()
{
    // Keep the steps ascending, with 1.0 at index 1: the buttons move to the neighbouring index,
    // refresh() takes the first as the smallest, and a scale that matches no step is treated as
    // index 1.
    static const QList<double> steps = {0.9, 1.0, 1.15, 1.35, 1.6, 1.9};
    return steps;
}

double ScriptFocusMode::storedReadingScale()
{
    bool ok = false;
    // A missing key gives 1.0 through the default; a stored value that is no number clears `ok`
    // and gives 1.0 as well.
    const double value = QSettings().value(QLatin1String(readingScaleKey), 1.0).toDouble(&ok);
    return ScriptText::sanitisedScale(ok ? value : 1.0);
}

ScriptFocusMode::ScriptFocusMode(ScriptFocusDocument document, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent)
    , m_document(std::move(document))
    , m_onDone(std::move(onDone))
    , m_controller(new ScriptEditorController(this))
    , m_scale(storedReadingScale())
{
    setObjectName(QStringLiteral("scriptFocusMode"));
    // The scale is set while the text is still empty, so the document is laid out at its size from
    // the start instead of being rebuilt. The commit handler is attached after the load, so
    // nothing during the load is written back to the document.
    m_controller->setScale(m_scale);
    m_controller->setHTML(m_document.html ? m_document.html() : QString());
    m_controller->setPreviewFetch(m_document.previewFetch);
    m_controller->onHTMLChange = [this](const QString &html) {
        // Store before refreshing: refresh() counts the words of what m_document.html() returns,
        // not of the editor's text.
        if (m_document.setHTML)
            m_document.setHTML(html);
        refresh();
    };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(24, 16, 24, 8);
    QLabel *title = plainLabel(m_document.title, OFont::headline(), this);
    tint(title, OColors::ink);
    top->addWidget(title);
    top->addStretch();
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setObjectName(QStringLiteral("focusDone"));
    m_done->setFlat(true);
    QFont doneFont = OFont::body();
    doneFont.setWeight(QFont::DemiBold);
    m_done->setFont(doneFont);
    m_done->setFocusPolicy(Qt::NoFocus);
    connect(m_done, &QPushButton::clicked, this, &ScriptFocusMode::done);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape works while the keyboard is in this widget or a child of it, such as the editor.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // The shortcut does not pass through the button, so it has to check for itself that Done
        // is enabled; refresh() disables it during an image upload.
        if (m_done->isEnabled())
            done();
    });
    top->addWidget(m_done);
    column->addLayout(top);

    // The button is built for this mode's controller, not the field's, so images go into the text
    // being edited here.
    QWidget *imageButton = m_document.imageButton ? m_document.imageButton(m_controller) : nullptr;
    column->addLayout(centred(new ScriptFormatToolbar(m_controller, imageButton, this), 24, 0, 24, 8));
    column->addWidget(new Hairline(this));
    m_editor = new ScriptTextView(m_controller, this);
    m_editor->setObjectName(QStringLiteral("focusEditor"));
    m_editor->setAccessibleName(m_document.title);
    // Clicks on the toolbar leave the keyboard in the editor.
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(m_editor);
    setAccessibleName(QStringLiteral("Focus mode"));
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addLayout(centred(m_editor, 24, 16, 24, 16), 1);
    column->addWidget(new Hairline(this));

    auto *bottom = new QWidget(this);
    auto *bar = new QHBoxLayout(bottom);
    bar->setContentsMargins(0, 0, 0, 0);
    m_words = plainLabel(QString(), OFont::caption(), bottom);
    m_words->setObjectName(QStringLiteral("focusWordCount"));
    tint(m_words, OColors::inkTertiary);
    bar->addWidget(m_words);
    bar->addStretch();
    m_smaller = sizeButton(QStringLiteral("textformat.size.smaller"), QStringLiteral("Smaller text"), bottom);
    m_larger = sizeButton(QStringLiteral("textformat.size.larger"), QStringLiteral("Larger text"), bottom);
    QFont percentFont = OFont::caption();
    percentFont.setWeight(QFont::DemiBold);
    m_percent = plainLabel(QString(), percentFont, bottom);
    m_percent->setMinimumWidth(40);
    m_percent->setAlignment(Qt::AlignCenter);
    tint(m_percent, OColors::ink);
    bar->addWidget(m_smaller);
    bar->addSpacing(12);
    bar->addWidget(m_percent);
    bar->addSpacing(12);
    bar->addWidget(m_larger);
    column->addLayout(centred(bottom, 24, 8, 24, 8));

    connect(m_smaller, &QAbstractButton::clicked, this, [this] {
        const QList<double> &steps = readingScaleSteps();
        // Scales are doubles, so a step is matched within 0.001 rather than by equality. At 1.15
        // the index is 2 and the click goes to 1.0; at 0.9 the index is 0 and nothing happens.
        const auto at = std::find_if(steps.cbegin(), steps.cend(), [this](double s) { return std::abs(s - m_scale) < 0.001; });
        const qsizetype index = at == steps.cend() ? 1 : at - steps.cbegin();
        if (index > 0)
            setReadingScale(steps[index - 1]);
    });
    connect(m_larger, &QAbstractButton::clicked, this, [this] {
        const QList<double> &steps = readingScaleSteps();
        const auto at = std::find_if(steps.cbegin(), steps.cend(), [this](double s) { return std::abs(s - m_scale) < 0.001; });
        const qsizetype index = at == steps.cend() ? 1 : at - steps.cbegin();
        if (index + 1 < steps.size())
            setReadingScale(steps[index + 1]);
    });
    connect(m_controller, &ScriptEditorController::isUploadingImageChanged, this, &ScriptFocusMode::refresh);
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
    refresh();
}

void ScriptFocusMode::setReadingScale(double scale)
{
    // Set before the controller's setScale(), which commits pending typing and so can run
    // refresh() through the commit handler; the percentage shown then is already the new one.
    m_scale = ScriptText::sanitisedScale(scale);
    QSettings().setValue(QLatin1String(readingScaleKey), m_scale);
    m_controller->setScale(m_scale);
    refresh();
}

void ScriptFocusMode::refresh()
{
    const QString html = m_document.html ? m_document.html() : QString();
    m_words->setText(QString::number(ScriptWordCount::words(html)) + QStringLiteral(" words"));
    // Rounded, not cut off: 1.15 * 100 falls just below 115 in floating point and would show as
    // 114%.
    m_percent->setText(QString::number(std::lround(m_scale * 100)) + u'%');
    const QList<double> &steps = readingScaleSteps();
    const auto at = std::find_if(steps.cbegin(), steps.cend(), [this](double s) { return std::abs(s - m_scale) < 0.001; });
    const qsizetype index = at == steps.cend() ? 1 : at - steps.cbegin();
    m_smaller->setEnabled(std::abs(m_scale - steps.first()) >= 0.001);
    // At 1.9 the index is 5 of 6 steps, so there is no larger one and the button is disabled.
    m_larger->setEnabled(index + 1 < steps.size());
    m_done->setEnabled(!m_controller->isUploadingImage());
}

void ScriptFocusMode::done()
{
    // Typing from the last 250 ms may still be waiting for the commit timer. It must reach the
    // document before onDone hides this widget and schedules its deletion.
    m_controller->commitHTML();
    if (m_onDone)
        m_onDone();
}

void ScriptFocusMode::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The mode lies over the window's content, so it fills its whole area; without this the
    // content below would show through.
    painter.fillRect(rect(), oColor(OColors::paper));
}
