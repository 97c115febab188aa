/*
 * Lays checkable, self-painted buttons in a row over a painted track, and lets a button group hold
 * which one is chosen. A click, a key press or a call to `setCurrent` checks a button, and the
 * group's toggle signal then becomes `currentChanged`. The picker keeps no index of its own, so
 * `current` asks the group.
 */
#include "OlvarApp/Script/History/SegmentedPicker.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>

namespace {

class Segment : public QAbstractButton
{
public:
    Segment(const QString &text, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setFont(OFont::subheadline());
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        // The text is centred, so the extra 28 pixels leave 14 on either side.
        return {fontMetrics().horizontalAdvance(text()) + 28, 28};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        if (isChecked())
            Painting::roundedRect(p, box, 7, oColor(OColors::surface), oColor(OColors::hairline), 1);
        if (Painting::showsFocusRing(*this)) {
            p.setPen(QPen(oColor(OColors::inkSecondary), 1.5));
            p.setBrush(Qt::NoBrush);
            // Half the 1.5 pen width is taken off each side, so the ring stays inside the box.
            p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
        }
        p.setPen(oColor(isChecked() ? OColors::ink : OColors::inkSecondary));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

SegmentedPicker::SegmentedPicker(const QStringList &segments, QWidget *parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    for (int i = 0; i < segments.size(); ++i) {
        auto *segment = new Segment(segments[i], this);
        m_group->addButton(segment, i);
        row->addWidget(segment, 1);
    }
    // Checked before the signal is connected, so the first choice is not announced.
    if (!segments.isEmpty())
        m_group->button(0)->setChecked(true);
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // Moving the choice toggles two buttons, the old one off and the new one on; passing on
        // just the second gives one signal per change.
        if (on)
            emit currentChanged(id);
    });
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

int SegmentedPicker::current() const
{
    // This is -1 when there are no segments.
    return m_group->checkedId();
}

void SegmentedPicker::setCurrent(int index)
{
    // An index without a segment is ignored.
    if (QAbstractButton *button = m_group->button(index))
        button->setChecked(true);
}

QAbstractButton *SegmentedPicker::segment(int index) const
{
    return m_group->button(index);
}

void SegmentedPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Painting::roundedRect(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, oColor(OColors::hairline),
                          oColor(OColors::hairline), 1);
}
