#pragma once

#include "OlvarApp/Services/SidebarItem.h"

#include <QWidget>

// Stands in for a section whose screen is not there yet (its store is still being made, or the
// screen comes with a later version).
class PlaceholderScreen : public QWidget
{
    Q_OBJECT

public:
    PlaceholderScreen(SidebarItem item, const QString &note, QWidget *parent = nullptr);
    SidebarItem item() const { return m_item; }

private:
    SidebarItem m_item;
};
