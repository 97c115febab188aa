#include "Pictures.h"

#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

using namespace Pictures;

namespace {

// A sheet that paints its own ground over its whole rectangle, margins and all.
class PaintedSheet : public QDialog
{
public:
    using QDialog::QDialog;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), oColor(OColors::paper)); }
};

// A sheet of a fixed size whose content is one label filling it, on the paper background.
QDialog *sheet(QWidget *parent, QSize size, SheetPresenter::Stacking stacking, const QString &title,
               bool paintsItself = false)
{
    auto *dialog = paintsItself ? new PaintedSheet(parent) : new QDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setFixedSize(size);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(title, dialog);
    label->setObjectName(QStringLiteral("content"));
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    column->addWidget(label);
    SheetPresenter::attach(dialog, stacking);
    return dialog;
}

QPointer<QWidget> scrimOf(QDialog *dialog)
{
    return dialog->findChild<SheetPresenter *>()->scrim();
}

} // namespace

class TestSheetPresenter : public QObject
{
    Q_OBJECT

private slots:
    void init() { setAppearance(Appearance::Light); }

    // The chat's thread and card picker were shorter and narrower than the chat, whose composer
    // and Done button showed below and beside them.
    void aSheetOverASheetCoversItAndEachDimsWhatItBelongsTo()
    {
        QWidget window;
        window.resize(900, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QDialog *chat = sheet(&window, QSize(540, 660), SheetPresenter::Stacking::OwnSize, "Board chat");
        chat->open();
        QVERIFY(QTest::qWaitForWindowExposed(chat));
        const QPointer<QWidget> windowScrim = scrimOf(chat);
        QVERIFY(windowScrim);
        QCOMPARE(windowScrim->parentWidget(), &window);
        QCOMPARE(windowScrim->geometry(), window.rect());
        QVERIFY(windowScrim->isVisible());
        window.resize(1000, 820);
        QCOMPARE(windowScrim->geometry(), window.rect());

        QDialog *thread = sheet(chat, QSize(520, 600), SheetPresenter::Stacking::CoversSheetBelow, "Thread");
        thread->open();
        QVERIFY(QTest::qWaitForWindowExposed(thread));
        QCOMPARE(thread->geometry(), chat->geometry());
        const QPointer<QWidget> chatScrim = scrimOf(thread);
        QVERIFY(chatScrim);
        QCOMPARE(chatScrim->parentWidget(), chat);

        // A small form keeps its size over the sheet; the sheet under it is dimmed instead.
        QDialog *form = sheet(thread, QSize(300, 160), SheetPresenter::Stacking::OwnSize, "Edit message");
        form->open();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QCOMPARE(form->size(), QSize(300, 160));
        QCOMPARE(form->geometry().center(), thread->geometry().center());
        QVERIFY(scrimOf(form));

        // Closing each takes its own dimming away and leaves the one below it.
        form->reject();
        thread->reject();
        QTRY_VERIFY(!chatScrim);
        QVERIFY(windowScrim && windowScrim->isVisible());
        chat->reject();
        QTRY_VERIFY(!windowScrim);
    }

    // A sheet of the paper colour over a window of the same colour: its edge and the dimming of the
    // window are all that set it apart, above all in the dark.
    void theSheetStandsApartInBothAppearances_data()
    {
        QTest::addColumn<Appearance>("appearance");
        QTest::addColumn<bool>("paintsItself");
        QTest::newRow("light") << Appearance::Light << false;
        QTest::newRow("dark") << Appearance::Dark << false;
        // The new idea and tag sheets fill their whole rectangle, which once covered the edge.
        QTest::newRow("dark, painting its own ground") << Appearance::Dark << true;
    }
    void theSheetStandsApartInBothAppearances()
    {
        QFETCH(Appearance, appearance);
        QFETCH(bool, paintsItself);
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(640, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QDialog *dialog = sheet(&window, QSize(360, 240), SheetPresenter::Stacking::OwnSize, "Comments", paintsItself);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        setAppearance(appearance);

        // The content sits inside the edge, so nothing it paints can cover it.
        QCOMPARE(dialog->findChild<QLabel *>("content")->geometry(), dialog->rect().adjusted(1, 1, -1, -1));

        const QImage picture = withWindowOver(window, dialog);
        const QPoint at = window.mapFromGlobal(dialog->mapToGlobal(QPoint()));
        QDir().mkpath(QStringLiteral(OLVAR_PICTURES_DIR));
        if (!paintsItself)
            picture.save(QStringLiteral(OLVAR_PICTURES_DIR "/sheet-over-window-%1.png").arg(suffix(appearance)));

        const QColor paper = OColors::paper.resolve(appearance);
        const QColor edge = OColors::sheetEdge.resolve(appearance);
        const QColor dimmed = picture.pixelColor(5, 5);
        QVERIFY2(paper.lightness() - dimmed.lightness() >= (appearance == Appearance::Dark ? 6 : 30),
                 qPrintable(dimmed.name()));
        for (const QPoint corner : {at, at + QPoint(dialog->width() - 1, dialog->height() / 2)})
            QVERIFY2(near(picture.pixelColor(corner), edge, 2), qPrintable(picture.pixelColor(corner).name()));
        QVERIFY(near(picture.pixelColor(at + QPoint(3, 3)), paper, 2));
        // In the light the paper itself stands out of the dimming; in the dark the edge must.
        QVERIFY(std::max(qAbs(edge.lightness() - dimmed.lightness()), qAbs(paper.lightness() - dimmed.lightness()))
                >= 30);
        dialog->reject();
    }
};

QTEST_MAIN(TestSheetPresenter)
#include "tst_sheetpresenter.moc"
