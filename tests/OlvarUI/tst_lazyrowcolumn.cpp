// The lazy column of rows under a scroll area: only the rows near the view exist, they take the
// height they ask for, scrolling makes the rows it reaches, the Tab key goes in row order, and a
// change keeps the widgets of the rows it leaves alone.
#include "OlvarUI/Components/LazyRowColumn.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A row of its own height (every fifth twice as tall as guessed) with one button on it.
class Row : public QWidget
{
public:
    Row(QString text, int height, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_height(height)
    {
        auto *button = new QPushButton(m_text, this);
        button->setAccessibleName(m_text);
        button->setFocusPolicy(Qt::StrongFocus);
        button->move(4, 4);
    }
    QString text() const { return m_text; }
    // Shown anew: another row's text and height on the same widgets.
    void rebind(QString text, int height)
    {
        m_text = std::move(text);
        m_height = height;
        auto *button = findChild<QPushButton *>();
        button->setText(m_text);
        button->setAccessibleName(m_text);
        updateGeometry();
    }
    QSize sizeHint() const override { return {200, m_height}; }

private:
    QString m_text;
    int m_height;
};

struct Fixture
{
    QScrollArea area;
    QWidget *content = new QWidget;
    LazyRowColumn *column = new LazyRowColumn(content);
    int made = 0;
    bool rebinds = false; // rows may be shown anew in another row's widget

    Fixture()
    {
        auto *box = new QVBoxLayout(content);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(column);
        box->addStretch();
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(300, 400);
    }

    void show(const QStringList &texts)
    {
        LazyRowColumn::Rows rows;
        rows.keys = texts;
        rows.make = [this, texts](qsizetype index, QWidget *parent) -> QWidget * {
            ++made;
            return new Row(texts.at(index), index % 5 == 0 ? 80 : 40, parent);
        };
        rows.estimate = [](qsizetype, int) { return 40; };
        rows.shows = [texts](qsizetype index, const QWidget *widget) {
            return static_cast<const Row *>(widget)->text() == texts.at(index);
        };
        if (rebinds) {
            rows.rebind = [texts](qsizetype index, QWidget *widget) {
                static_cast<Row *>(widget)->rebind(texts.at(index), index % 5 == 0 ? 80 : 40);
                return true;
            };
        }
        column->setRows(std::move(rows));
    }

    QStringList shownTexts() const
    {
        QStringList texts;
        for (QWidget *widget : column->rowWidgets())
            texts.append(static_cast<Row *>(widget)->text());
        return texts;
    }
};

QStringList numbered(int count, const QString &prefix = QStringLiteral("row"))
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts.append(QStringLiteral("%1 %2").arg(prefix).arg(i));
    return texts;
}

} // namespace

class TestLazyRowColumn : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheRowsNearTheViewExist()
    {
        Fixture f;
        f.show(numbered(1000));
        f.area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.area));
        QCoreApplication::processEvents();

        const QStringList shown = f.shownTexts();
        QVERIFY2(!shown.isEmpty() && shown.size() < 30, qPrintable(QString::number(shown.size())));
        QCOMPARE(shown.first(), QStringLiteral("row 0"));
        QCOMPARE(f.column->dividerCount(), 999);
        // The rows in view stand at the heights they asked for, one hairline apart.
        const QList<QWidget *> widgets = f.column->rowWidgets();
        QCOMPARE(widgets.at(0)->geometry(), QRect(0, 0, f.column->width(), 80));
        QCOMPARE(widgets.at(1)->geometry().top(), 81);
        QCOMPARE(widgets.at(1)->height(), 40);
        // The rest hold their guessed place: the scroll range covers every row.
        QVERIFY(f.column->height() >= 1000 * 40 + 999);

        // Scrolled to the end, the last rows are made and the first ones are gone. The end moves a
        // little as the rows reached take their real heights, and settles.
        QScrollBar *bar = f.area.verticalScrollBar();
        for (int tries = 0; tries < 6; ++tries) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        QCOMPARE(f.column->geometry().bottom() + 1, f.column->heightForWidth(f.column->width()));
        QVERIFY2(bar->value() == bar->maximum(), qPrintable(QStringLiteral("%1 of %2").arg(bar->value()).arg(bar->maximum())));
        const QStringList end = f.shownTexts();
        QCOMPARE(end.last(), QStringLiteral("row 999"));
        // (The first row may stay: it holds the keyboard when the window takes focus.)
        QVERIFY(!end.contains(QStringLiteral("row 1")));
        QVERIFY(end.size() < 30);
        QVERIFY(f.made < 80);
    }

    void aChangeKeepsTheRowsItLeavesAlone()
    {
        Fixture f;
        QStringList texts = numbered(50);
        f.show(texts);
        f.area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.area));
        QCoreApplication::processEvents();
        const QList<QWidget *> before = f.column->rowWidgets();
        const int made = f.made;

        // One row leaves (a tick): the others keep their widgets, one more comes into view.
        texts.removeAt(1);
        f.show(texts);
        QCoreApplication::processEvents();
        const QList<QWidget *> after = f.column->rowWidgets();
        QCOMPARE(after.first(), before.first());
        QCOMPARE(after.at(1), before.at(2));
        QVERIFY(f.made - made <= 2);
        QCOMPARE(f.column->dividerCount(), 48);

        // A row whose content changed is made again.
        texts[0] = QStringLiteral("renamed");
        f.show(texts);
        QCoreApplication::processEvents();
        QVERIFY(f.column->rowWidgets().first() != before.first());
        QCOMPARE(f.shownTexts().first(), QStringLiteral("renamed"));

        // Nothing left: no rows, no dividers, no height.
        f.show({});
        QCoreApplication::processEvents();
        QVERIFY(f.column->rowWidgets().isEmpty());
        QCOMPARE(f.column->dividerCount(), 0);
        QCOMPARE(f.column->heightForWidth(300), 0);
    }

    // Rows that can be shown anew hand their widgets on: a new list and a scroll make (almost)
    // nothing, each widget shows its new row whole, and the row the keyboard is on is never shown
    // in place of another: it goes instead.
    void rowsShownAnewKeepTheirWidgetsButNotTheKeyboardsRow()
    {
        Fixture f;
        f.rebinds = true;
        f.show(numbered(100, QStringLiteral("a")));
        f.area.show();
        f.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.area));
        f.area.setFocus(); // not on a row yet
        QCoreApplication::processEvents();
        const int made = f.made;
        const QList<QWidget *> before = f.column->rowWidgets();

        const QStringList b = numbered(100, QStringLiteral("b"));
        f.show(b);
        QCoreApplication::processEvents();
        // Placed first at their guessed heights, a few more rows seem near than are: only those
        // are made.
        QVERIFY2(f.made - made <= 3, qPrintable(QString::number(f.made - made)));
        QCOMPARE(f.shownTexts(), b.mid(0, f.shownTexts().size()));
        qsizetype kept = 0;
        for (QWidget *widget : f.column->rowWidgets()) {
            kept += before.contains(widget);
            QCOMPARE(widget->findChild<QPushButton *>()->text(), static_cast<Row *>(widget)->text());
        }
        QVERIFY2(kept >= before.size() - 3, qPrintable(QStringLiteral("%1 of %2").arg(kept).arg(before.size())));
        // Each widget shows the row in the place it stood in: the rows keep their order on screen
        // and for the Tab key.
        for (qsizetype i = 0; i < before.size() - 3; ++i)
            QCOMPARE(f.column->rowWidgets().at(i), before.at(i));
        // Each took its new row's height: the fifth rows are the tall ones.
        QCOMPARE(f.column->rowWidgets().at(0)->height(), 80);
        QCOMPARE(f.column->rowWidgets().at(1)->height(), 40);

        const int madeForTheList = f.made;
        f.area.verticalScrollBar()->setValue(2000);
        QCoreApplication::processEvents();
        // A few, where guessed heights left room for more rows than came; a new row for every
        // row in view without handing on.
        QVERIFY2(f.made <= madeForTheList + 5, qPrintable(QString::number(f.made - madeForTheList)));
        QVERIFY(!f.shownTexts().contains(QStringLiteral("b 0")));

        // The keyboard on a row whose item goes: that widget is not handed on.
        f.area.verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        QWidget *held = f.column->rowWidget(QStringLiteral("b 2"));
        held->findChild<QPushButton *>()->setFocus();
        QCoreApplication::processEvents();
        QPointer<QWidget> heldRow(held);
        f.show(numbered(100, QStringLiteral("c")));
        QVERIFY(!f.column->rowWidgets().contains(held));
        QVERIFY(!f.shownTexts().contains(QStringLiteral("b 2")));
        QCOMPARE(f.shownTexts().at(2), QStringLiteral("c 2"));
        QVERIFY(!heldRow || (!heldRow->isVisible() && static_cast<Row *>(heldRow.data())->text() == QStringLiteral("b 2")));
        QTRY_VERIFY(!heldRow);
    }

    // A list of another height is laid out up to the window in the next pass of the event loop,
    // not one level of layouts per pass with a half-settled picture painted between.
    void aNewHeightReachesTheWindowInOnePass()
    {
        QWidget window;
        auto *outer = new QVBoxLayout(&window);
        auto *card = new QWidget(&window);
        auto *inner = new QVBoxLayout(card);
        inner->setContentsMargins(8, 8, 8, 8);
        auto *column = new LazyRowColumn(card);
        inner->addWidget(column);
        outer->addWidget(card);
        outer->addStretch();
        const auto show = [column](int count) {
            LazyRowColumn::Rows rows;
            rows.keys = numbered(count);
            rows.make = [](qsizetype index, QWidget *parent) -> QWidget * {
                return new Row(QString::number(index), 50, parent);
            };
            rows.estimate = [](qsizetype, int) { return 50; };
            rows.shows = [](qsizetype, const QWidget *) { return true; };
            column->setRows(std::move(rows));
        };
        show(2);
        window.resize(300, 1200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(column->height(), 2 * 50 + 1);

        show(6);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(column->height(), 6 * 50 + 5);
        QCOMPARE(card->height(), column->height() + 16);
    }

    void tabGoesInRowOrderAndReachesRowsOutOfView()
    {
        Fixture f;
        f.show(numbered(200));
        f.area.show();
        f.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.area));
        QCoreApplication::processEvents();
        // Scrolled down and back, rows are made out of their order; Tab still goes 0, 1, 2 ...
        f.area.verticalScrollBar()->setValue(3000);
        QCoreApplication::processEvents();
        f.area.verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        f.column->rowWidgets().first()->findChild<QPushButton *>()->setFocus();
        for (int i = 1; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCoreApplication::processEvents();
            auto *button = qobject_cast<QPushButton *>(QApplication::focusWidget());
            QVERIFY(button);
            QCOMPARE(button->text(), QStringLiteral("row %1").arg(i));
        }
        // A row asked for by key is made at once, wherever it is.
        QWidget *far = f.column->rowWidget(QStringLiteral("row 150"));
        QVERIFY(far);
        QCOMPARE(static_cast<Row *>(far)->text(), QStringLiteral("row 150"));
        QVERIFY(!f.column->rowWidget(QStringLiteral("no such row")));
    }
};

QTEST_MAIN(TestLazyRowColumn)
#include "tst_lazyrowcolumn.moc"
