/*
 * Extends the splash with a message, a detail text and two buttons, and switches between a waiting
 * and a failed state. Both states set their words through showText, which also refits the label
 * heights; the buttons show only after a failure. The view starts nothing itself: clicks leave it
 * as signals, and its owner calls showStarting or showFailure.
 */
#include "OlvarApp/Shell/LocalBackendWaitView.h"

#include "OlvarApp/Shell/ShellLook.h"
#include "OlvarUI/Components/OButton.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace ShellLook;

namespace {
// Labels are fixed to this width and measured at it; the two must agree or the computed heights
// are wrong.
constexpr int waitTextWidth = 460;
}

LocalBackendWaitView::LocalBackendWaitView(QWidget *parent)
    : LaunchView(parent)
{
    // Each call places its label below the earlier ones, so the order of the calls is the order on
    // screen: message, detail, then the buttons.
    const auto textLine = [this](Type type, Ink ink) {
        auto *line = new QLabel(this);
        // Paths and the script's words are the system's, not markup.
        line->setTextFormat(Qt::PlainText);
        line->setAlignment(Qt::AlignHCenter);
        line->setWordWrap(true);
        line->setFixedWidth(waitTextWidth);
        dress(line, type, ink);
        addBelowName(line);
        return line;
    };
    m_message = textLine(Type::Headline, Ink::Ink);
    m_detail = textLine(Type::Callout, Ink::InkSecondary);
    // Lets the user copy the command that a failure text suggests.
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_buttons = new QWidget(this);
    auto *row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(12);
    auto *without = new OButton(OButton::Style::Secondary, QStringLiteral("Continue Offline"), m_buttons);
    auto *retry = new OButton(OButton::Style::Primary, QStringLiteral("Try Again"), m_buttons);
    row->addWidget(without);
    row->addWidget(retry);
    m_buttons->setFixedWidth(waitTextWidth);
    addBelowName(m_buttons);
    connect(retry, &QAbstractButton::clicked, this, &LocalBackendWaitView::retryRequested);
    connect(without, &QAbstractButton::clicked, this, &LocalBackendWaitView::continueRequested);
    // Comes last because it fills the labels and hides the buttons created above.
    showStarting();
}

void LocalBackendWaitView::showStarting()
{
    showText(QStringLiteral("Starting the local backend…"),
         QStringLiteral("Its server and database run on this computer and keep running after Olvar Planner closes. "
                        "The first start takes a few seconds."));
    m_buttons->hide();
}

void LocalBackendWaitView::showFailure(const QString &reason, const QString &howToStart)
{
    showText(QStringLiteral("Couldn't start the local backend."), reason + u'\n' + howToStart);
    m_buttons->show();
}

void LocalBackendWaitView::showText(const QString &message, const QString &detail)
{
    // A centred line in a column is given its one-line height: each takes the height its words
    // need at the column's width, so that none is cut off.
    for (const auto &[label, text] : {std::pair{m_message, message}, std::pair{m_detail, detail}}) {
        // The text goes in before the measuring, since heightForWidth depends on it. The fixed
        // height is set anew each time, so a short text after a long one shrinks the label again.
        label->setText(text);
        label->setFixedHeight(label->heightForWidth(waitTextWidth));
    }
}

QString LocalBackendWaitView::message() const
{
    return m_message->text();
}

QString LocalBackendWaitView::detail() const
{
    return m_detail->text();
}
