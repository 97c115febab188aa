// The shared press style: pointer, Space and Return press the label down to 0.985 and release it
// to 1; a disabled button never presses; the animation runs 0.12 s with an ease-out.

#include "OlvarUI/Components/HomePressableStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// A label-only button that paints through the style, as the home tiles do.
class PressButton : public QAbstractButton
{
public:
    PressButton()
        : style(new HomePressableStyle(this))
    {
        setFocusPolicy(Qt::StrongFocus);
        resize(200, 80);
    }
    HomePressableStyle *style;
    // Holds the transform of the latest paint, so a test has to repaint before reading it; until
    // the first paint it is the identity.
    QTransform lastTransform;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The style changes the painter first, so that both the recorded transform and the fill
        // below carry the press scale.
        style->apply(painter, rect());
        lastTransform = painter.worldTransform();
        painter.fillRect(rect(), Qt::black);
    }
};

} // namespace

class TestHomePressableStyle : public QObject
{
    Q_OBJECT

private slots:
    void pressesAndReleases_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("pointer") << "pointer";
        QTest::newRow("space") << "space";
        QTest::newRow("return") << "return";
        QTest::newRow("enter") << "enter";
    }

    void pressesAndReleases()
    {
        QFETCH(QString, how);
        PressButton button;
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        button.setFocus();
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        // The pointer row falls through to Key_Enter here, but its branches below use the mouse
        // and leave the key alone.
        const Qt::Key key = how == "space" ? Qt::Key_Space : how == "return" ? Qt::Key_Return : Qt::Key_Enter;
        if (how == "pointer")
            QTest::mousePress(&button, Qt::LeftButton);
        else
            QTest::keyPress(&button, key);
        QVERIFY(button.isDown());
        // The target jumps to 1 with the press itself, while pressed() moves there over the
        // animation and has to be waited for. At pressed 1 the scale is 0.985.
        QCOMPARE(button.style->target(), 1.0);
        QTRY_COMPARE(button.style->pressed(), 1.0);
        QCOMPARE(button.style->scale(), 0.985);
        // repaint() paints before it returns, so lastTransform belongs to the fully pressed state.
        button.repaint();
        // Scaled about the centre: the centre stays put, the corners move in.
        QCOMPARE(button.lastTransform.map(QPointF(100, 40)), QPointF(100, 40));
        QVERIFY(qAbs(button.lastTransform.m11() - 0.985) < 1e-9);
        // A held button has not clicked yet; clicked() comes with the release, for the keys as for
        // the pointer.
        QCOMPARE(clicked.count(), 0);
        if (how == "pointer")
            QTest::mouseRelease(&button, Qt::LeftButton);
        else
            QTest::keyRelease(&button, key);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(button.style->target(), 0.0);
        QTRY_COMPARE(button.style->pressed(), 0.0);
        QCOMPARE(button.style->scale(), 1.0);
    }

    void disabledButtonNeverPresses()
    {
        PressButton button;
        button.setEnabled(false);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QTest::mousePress(&button, Qt::LeftButton);
        QTest::keyPress(&button, Qt::Key_Return);
        QTest::keyPress(&button, Qt::Key_Space);
        // Longer than the 0.12 s animation, so a press that had started would show in the values
        // by now.
        QTest::qWait(200);
        QCOMPARE(button.style->pressed(), 0.0);
        QCOMPARE(button.style->scale(), 1.0);
        button.repaint();
        QVERIFY(button.lastTransform.isIdentity());
        QTest::keyRelease(&button, Qt::Key_Return);
        QTest::mouseRelease(&button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 0);

        // Disabled while held down: the label springs back at once.
        button.setEnabled(true);
        QTest::mousePress(&button, Qt::LeftButton);
        QTRY_COMPARE(button.style->pressed(), 1.0);
        button.setEnabled(false);
        // Compared without waiting, so the scale has to be 1 as soon as setEnabled() returns
        // rather than after a release animation.
        QCOMPARE(button.style->scale(), 1.0);
    }

    void returnWithModifiersIsLeftAlone()
    {
        PressButton button;
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        button.setFocus();
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        // keyClick() sends both press and release, so the missing click and the raised button show
        // that Return with Ctrl did nothing at either step.
        QTest::keyClick(&button, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(!button.isDown());
    }
};

QTEST_MAIN(TestHomePressableStyle)
#include "tst_homepressablestyle.moc"
