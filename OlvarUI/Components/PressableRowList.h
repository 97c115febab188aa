#pragma once

#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include <QListWidget>

// A list of rows that a screen reader can press as a click presses them. Qt describes a list's
// rows as table cells whose one action selects them, so a row that opens something (a version, a
// menu) could only be opened with the mouse. Here each row is a list item with a Press action that
// says so through rowPressed(); a row's Qt::AccessibleTextRole and Qt::AccessibleDescriptionRole,
// where set, name and describe it.
class PressableRowList : public QListWidget, public PaintedAccessibility
{
    Q_OBJECT

public:
    explicit PressableRowList(QWidget *parent = nullptr);

    AccessibleElement accessibleSelf() const override;
    int accessiblePartCount() const override;
    AccessibleElement accessiblePart(int index) const override;
    void doAccessiblePartAction(int index, const QString &action) override;
    int accessibleFocusPart() const override;

signals:
    // A row pressed through the accessibility interface.
    void rowPressed(QListWidgetItem *row);
};
