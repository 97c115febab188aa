/*
 * Pins the teleprompter's rules: stored settings, scroll speed and font size, time display, key
 * bindings and the splitting of cues out of a script. Settings have two JSON forms that behave
 * differently. parseSettings and serialize handle the stored text and repair bad input field by
 * field, while Json::decode and Json::encode are strict and leave values unlimited.
 */
#include "OlvarCore/Json/JsonCodec.h"
#include "OlvarCore/Teleprompter/TeleprompterRules.h"

#include <QTest>

#include <limits>

// Makes the optional action a metatype, the form in which test columns hold their values. The
// macro specialises a Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<TeleprompterRules::Action>)

class TestTeleprompterRules : public QObject
{
    Q_OBJECT

private slots:
    void parseSettings_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("fontPx"); // 0: none
        QTest::addColumn<bool>("mirror");
        QTest::addColumn<bool>("countdown");
        // Streamed values must have exactly the type of their column. The typed parameters take
        // care of that, turning a QString or nullopt into std::optional<QString>.
        const auto row
            = [](const char *name, std::optional<QString> stored, int speed, int fontPx, bool mirror, bool countdown) {
                  QTest::newRow(name) << stored << speed << fontPx << mirror << countdown;
              };
        // Text that is missing, not JSON or not an object gives the defaults: speed 5, no font
        // size, no mirror, countdown on.
        row("nothing stored", std::nullopt, 5, 0, false, true);
        row("empty", QString::fromUtf8(""), 5, 0, false, true);
        row("not JSON", QString::fromUtf8("speed=7"), 5, 0, false, true);
        row("array", QString::fromUtf8("[]"), 5, 0, false, true);
        row("bare number", QString::fromUtf8("5"), 5, 0, false, true);
        row("empty object", QString::fromUtf8("{}"), 5, 0, false, true);
        row("half rounds up", QString::fromUtf8(R"({"speed":7.5})"), 8, 0, false, true);
        row("rounds down", QString::fromUtf8(R"({"speed":7.4})"), 7, 0, false, true);
        row("negative", QString::fromUtf8(R"({"speed":-2})"), 1, 0, false, true);
        // Rounding gives 0, and the lower limit then lifts it to 1. Speeds end up within 1 to 20
        // and font sizes within 20 to 140.
        row("below one", QString::fromUtf8(R"({"speed":0.4})"), 1, 0, false, true);
        row("above range", QString::fromUtf8(R"({"speed":25})"), 20, 0, false, true);
        // These numbers do not fit an int, so they have to be limited while still doubles;
        // converting first would be undefined.
        row("huge", QString::fromUtf8(R"({"speed":1e300,"fontPx":-1e300})"), 20, 20, false, true);
        // Types are not converted: true is not 1 and "7" is not 7. In the same way, 1 and 0
        // further down are not taken as booleans, so mirror stays off and countdown stays on.
        row("speed true", QString::fromUtf8(R"({"speed":true})"), 5, 0, false, true);
        row("speed as text", QString::fromUtf8(R"({"speed":"7"})"), 5, 0, false, true);
        row("font half", QString::fromUtf8(R"({"fontPx":19.5})"), 5, 20, false, true);
        row("font above range", QString::fromUtf8(R"({"fontPx":141})"), 5, 140, false, true);
        row("font", QString::fromUtf8(R"({"fontPx":60})"), 5, 60, false, true);
        row("font null", QString::fromUtf8(R"({"fontPx":null})"), 5, 0, false, true);
        row("mirror one", QString::fromUtf8(R"({"mirror":1})"), 5, 0, false, true);
        row("countdown zero", QString::fromUtf8(R"({"countdown":0})"), 5, 0, false, true);
        // One bad field falls back alone: fontPx is dropped, while the other three keep their
        // stored values.
        row("field by field", QString::fromUtf8(R"({"speed":9,"fontPx":"big","mirror":true,"countdown":false})"), 9, 0,
            true, false);
    }
    void parseSettings()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(int, speed);
        QFETCH(int, fontPx);
        QFETCH(bool, mirror);
        QFETCH(bool, countdown);
        // 0 can mark "none" in the table because a parsed size is at least 20.
        const PrompterSettings expected(speed, fontPx ? std::optional<int>(fontPx) : std::nullopt, mirror, countdown);
        QCOMPARE(TeleprompterRules::parseSettings(stored), expected);
    }

    void storedTextRoundTrip()
    {
        const QString defaults = TeleprompterRules::serialize(PrompterSettings());
        // The exact text matters here: keys in alphabetical order, no spaces, and an explicit null
        // for an unset font size, where Json::encode below leaves the key out.
        QCOMPARE(defaults, QString::fromUtf8(R"({"countdown":true,"fontPx":null,"mirror":false,"speed":5})"));
        QCOMPARE(TeleprompterRules::parseSettings(defaults), PrompterSettings());

        const PrompterSettings sized(7, 52, true, false);
        QCOMPARE(TeleprompterRules::serialize(sized),
                 QString::fromUtf8(R"({"countdown":false,"fontPx":52,"mirror":true,"speed":7})"));
        QCOMPARE(TeleprompterRules::parseSettings(TeleprompterRules::serialize(sized)), sized);

        // Written as given, limited when read back.
        const QString fast = TeleprompterRules::serialize(PrompterSettings(30, std::nullopt, false, true));
        QVERIFY(fast.contains(u"\"speed\":30"));
        QCOMPARE(TeleprompterRules::parseSettings(fast).speed, 20);
    }

    void codedFormRoundTrip()
    {
        const PrompterSettings automatic(3, std::nullopt, true, false);
        const QByteArray json = Json::encode(automatic);
        QVERIFY(!json.contains("fontPx"));
        QCOMPARE(Json::decode<PrompterSettings>(json), automatic);
        const PrompterSettings sized(30, 200, false, true); // not clamped either way
        QCOMPARE(Json::decode<PrompterSettings>(Json::encode(sized)), sized);
        // A missing countdown or a speed of true throws here, where parseSettings would use the
        // default.
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError, Json::decode<PrompterSettings>(R"({"speed":5,"mirror":false})"));
        QVERIFY_THROWS_EXCEPTION(Json::DecodeError,
                                 Json::decode<PrompterSettings>(R"({"speed":true,"mirror":false,"countdown":true})"));
    }

    void numericRules()
    {
        using namespace TeleprompterRules;
        // Both arguments are limited first, and the results fit speed × size × 0.15: 1 × 20 gives
        // 3, 20 × 140 gives 420 and 5 × 52 gives 39. A NaN size counts as 20.
        QCOMPARE(pointsPerSecond(0, 10), 3.0);
        QCOMPARE(pointsPerSecond(25, 200), 420.0);
        QCOMPARE(pointsPerSecond(5, 52), 39.0);
        QCOMPARE(pointsPerSecond(1, std::numeric_limits<double>::quiet_NaN()), 3.0);
        // The size steps up at 480, 768 and 1200, and each bound belongs to the larger size. NaN
        // gets the largest, as it would after failing a series of less-than tests.
        QCOMPARE(defaultFontSize(479.9), 32);
        QCOMPARE(defaultFontSize(480), 40);
        QCOMPARE(defaultFontSize(767), 40);
        QCOMPARE(defaultFontSize(768), 52);
        QCOMPARE(defaultFontSize(1199), 52);
        QCOMPARE(defaultFontSize(1200), 64);
        QCOMPARE(defaultFontSize(std::numeric_limits<double>::quiet_NaN()), 64);
        QCOMPARE(clampSpeed(0), 1);
        QCOMPARE(clampSpeed(21), 20);
        QCOMPARE(clampFont(19), 20);
        QCOMPARE(clampFont(150), 140);
    }

    void formatTime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << u"0:00"_qs;
        QTest::newRow("negative") << -5.0 << u"0:00"_qs;
        QTest::newRow("59.4") << 59.4 << u"0:59"_qs;
        // Seconds are rounded before they are split into minutes, so 59.5 becomes 60 and shows as
        // 1:00, not 0:60.
        QTest::newRow("59.5") << 59.5 << u"1:00"_qs;
        QTest::newRow("65") << 65.0 << u"1:05"_qs;
        // Minutes are not carried into hours: 3725 is 62 × 60 + 5.
        QTest::newRow("no hours") << 3725.0 << u"62:05"_qs;
        QTest::newRow("300 words") << 300 / TeleprompterRules::wordsPerMinute * 60 << u"2:00"_qs;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << u"0:00"_qs;
        // Infinity is cut to the largest 64-bit signed integer, 9223372036854775807, which is
        // 153722867280912930 minutes and 7 seconds.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << u"153722867280912930:07"_qs;
    }
    void formatTime()
    {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(TeleprompterRules::formatTime(seconds), expected);
    }

    void action_data()
    {
        using A = TeleprompterRules::Action;
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<A>>("expected");
        // The key also serves as the row name. The parameter type turns a plain action into the
        // optional that the column expects.
        const auto row = [](const char *key, std::optional<A> action) {
            QTest::newRow(key) << QString::fromLatin1(key) << action;
        };
        row(" ", A::Toggle);
        row("K", A::Toggle);
        row("up", A::Faster);
        row("down", A::Slower);
        row("=", A::Bigger);
        row("_", A::Smaller);
        row("left", A::Back);
        row("right", A::Forward);
        row("R", A::Restart);
        row("home", A::Restart);
        row("m", A::Mirror);
        row("escape", A::Close);
        // Named keys must match exactly: "escape" closes, but "Escape" does nothing.
        row("Escape", std::nullopt);
        row("a", std::nullopt);
        row("", std::nullopt);
    }
    void action()
    {
        QFETCH(QString, key);
        QFETCH(std::optional<TeleprompterRules::Action>, expected);
        QCOMPARE(TeleprompterRules::action(key), expected);
    }

    void splitCues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // pieces joined by "|", cues as they are
        QTest::addColumn<QString>("cues"); // one letter per piece: c cue, t text
        QTest::newRow("cue in the middle") << u"Say [smile] now"_qs << u"Say |[smile]| now"_qs << u"tct"_qs;
        // A cue needs at least one character between its brackets, so this stays plain text.
        QTest::newRow("empty brackets") << u"[]"_qs << u"[]"_qs << u"t"_qs;
        // Empty text still gives one empty piece. The joined text would look the same for no
        // pieces at all; the "t" in the last column tells them apart.
        QTest::newRow("empty text") << u""_qs << u""_qs << u"t"_qs;
        // A cue runs from the first opening bracket to the first closing one, so "[a [b]" is the
        // cue and " c]" is left as text.
        QTest::newRow("no nesting") << u"[a [b] c]"_qs << u"[a [b]| c]"_qs << u"ct"_qs;
        QTest::newRow("unclosed") << u"go [on"_qs << u"go [on"_qs << u"t"_qs;
        QTest::newRow("across a line") << u"[a\nb]"_qs << u"[a\nb]"_qs << u"t"_qs;
        // The limit of 200 characters counts what is between the brackets, not the brackets
        // themselves. One more and the whole stretch is plain text.
        QTest::newRow("200 characters") << u'[' + QString(200, u'x') + u']' << u'[' + QString(200, u'x') + u']'
                                        << u"c"_qs;
        QTest::newRow("201 characters") << u'[' + QString(201, u'x') + u']' << u'[' + QString(201, u'x') + u']'
                                        << u"t"_qs;
        // No empty text piece is put between two cues that touch.
        QTest::newRow("back to back") << u"[a][b]"_qs << u"[a]|[b]"_qs << u"cc"_qs;
    }
    void splitCues()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QString, cues);
        QStringList texts;
        QString kinds;
        for (const TeleprompterRules::CuePiece &piece : TeleprompterRules::splitCues(text)) {
            texts << piece.text;
            kinds += piece.cue ? u'c' : u't';
        }
        // The joined form shows where the pieces split, so a row's text should not contain "|"
        // itself.
        QCOMPARE(texts.join(u'|'), expected);
        QCOMPARE(kinds, cues);
    }

    void blockKindRawValues()
    {
        // Raw names are exact and in lower case, so "Heading" with a capital gives nullopt.
        QCOMPARE(fromRaw<PrompterBlock::Kind>(u"quote"), PrompterBlock::Kind::Quote);
        QCOMPARE(fromRaw<PrompterBlock::Kind>(u"Heading"), std::nullopt);
        QCOMPARE(toRaw(PrompterBlock::Kind::Item), u"item"_qs);
    }
};

QTEST_GUILESS_MAIN(TestTeleprompterRules)
#include "tst_teleprompterrules.moc"
