#pragma once

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

// How a sheet sits over the window it belongs to. A desktop without a window manager, or one that
// draws no shadow, gives a sheet nothing that sets it apart from the window under it: in the dark
// appearance both are near black. So while a sheet shows, the window it belongs to is dimmed, and
// the sheet draws its own edge. A sheet opened from another sheet may cover that one whole, as a
// pushed page would, so nothing of the lower sheet's controls shows beside or below it.
class SheetPresenter : public QObject
{
    Q_OBJECT

public:
    enum class Stacking {
        OwnSize, // keeps its own size, centred on what it belongs to
        CoversSheetBelow, // opened over another sheet, it takes at least that sheet's place
    };

    // Call once, from the sheet's constructor; the presenter lives as long as the sheet.
    static SheetPresenter *attach(QDialog *sheet, Stacking stacking = Stacking::OwnSize);
    static bool isSheet(const QWidget *window);

    // The dimming over the window the sheet belongs to, while the sheet shows.
    QWidget *scrim() const { return m_scrim; }

    ~SheetPresenter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SheetPresenter(QDialog *sheet, Stacking stacking);
    QWidget *host() const;
    void cover(QWidget *below);
    void dim();
    void undim();
    void paintEdge();

    QDialog *m_sheet;
    Stacking m_stacking;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_scrim;
};
