// The window as a user meets it: its controls, the two buttons, the error box, the keyboard and
// how the output grows during a command. Runs on the offscreen platform, with the carrier file
// in a temporary folder of each test's own.

#include "Carriers.h"
#include "app/AccessibleStretch.h"
#include "app/MemoAccessible.h"
#include "app/MemoEditor.h"
#include "app/QtTranslations.h"
#include "app/Unit1.h"
#include "carrier/CarrierLayout.h"
#include "files/FolderLock.h"
#include "picture/BmpReader.h"
#include "picture/BmpWriter.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

QString captionOf(const QWidget* control)
{
    if (auto* button = qobject_cast<const QPushButton*>(control))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (auto* memo = qobject_cast<const app::MemoField*>(control))
        return memo->text();
    return {};
}

QString accessibleNameOf(QWidget* control)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// What an error box showed, read while it is open and then closed with its OK button.
struct ShownBox {
    bool shown = false;
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

void closeTheBoxWhenItOpens(ShownBox& seen)
{
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = { true, box->text(), box->windowTitle(), box->icon(), box->standardButtons() };
        box->button(QMessageBox::Ok)->click();
    });
}

// A text of one line without a line break, longer than three of a field's paragraphs.
QString unbrokenLine()
{
    QString text;
    while (text.size() < 3 * app::memo::paragraphLength + 5000)
        text += "Строка без переносов, Latin too; ";
    return text;
}

// The editor inside a field, which the keyboard focus reaches and the mouse clicks: Qt's plain
// text editor, whose settings and document a test may look at.
QPlainTextEdit* editorOf(const app::MemoField* memo)
{
    return qobject_cast<QPlainTextEdit*>(memo->focusProxy());
}

// The joins move to where the field wraps in a step of their own after an edit or a scroll; the
// event loop runs until they have.
void settle(const app::MemoField* memo)
{
    auto* editor = qobject_cast<app::MemoEditor*>(memo->focusProxy());
    QVERIFY(editor);
    while (editor->settling())
        QCoreApplication::processEvents();
}

// The widget that gets the keys when a control has the focus.
const QWidget* focusOf(const QWidget* control)
{
    return control->focusProxy() ? control->focusProxy() : control;
}

// The values a progress bar had each time it was painted; `onPaint` runs at each paint too.
class PaintedValues : public QObject {
public:
    explicit PaintedValues(QProgressBar* bar, std::function<void()> onPaint = {})
        : m_bar(bar)
        , m_onPaint(std::move(onPaint))
    {
        bar->installEventFilter(this);
    }
    QList<int> values;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_bar && event->type() == QEvent::Paint) {
            values += m_bar->value();
            if (m_onPaint)
                m_onPaint();
        }
        return false;
    }

private:
    QProgressBar* m_bar;
    std::function<void()> m_onPaint;
};

}

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { app::setApplicationTitle("Тальвика"); }

    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_form = std::make_unique<app::TForm1>(carrier::CarrierFiles::inFolder(folder().toStdString()));
    }

    void cleanup()
    {
        m_form.reset();
        m_folder.reset();
    }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("accessibleName");
        QTest::addColumn<bool>("hidden");

        QTest::newRow("Button1") << "Button1" << QByteArray("QPushButton") << QRect(16, 16, 81, 25)
                                 << "Закодировать"
                                 << "Закодировать" << false;
        QTest::newRow("Button2") << "Button2" << QByteArray("QPushButton") << QRect(272, 16, 97, 25)
                                 << "Раскодировать"
                                 << "Раскодировать" << false;
        QTest::newRow("Label1") << "Label1" << QByteArray("QLabel") << QRect(16, 48, 74, 13)
                                << "Длина строки:"
                                << "Длина строки:" << false;
        QTest::newRow("LabelLength") << "LabelLength" << QByteArray("QLabel") << QRect(96, 48, 3, 13) << ""
                                     << "" << false;
        QTest::newRow("Memo1") << "Memo1" << QByteArray("app::MemoField") << QRect(16, 64, 225, 217)
                               << "Исходный текст\n"
                               << "Исходный текст" << false;
        QTest::newRow("Memo2") << "Memo2" << QByteArray("app::MemoField") << QRect(272, 64, 209, 217)
                               << "Выходной текст\n"
                               << "Выходной текст" << false;
        QTest::newRow("ProgressBar1")
            << "ProgressBar1" << QByteArray("QProgressBar") << QRect(16, 296, 473, 25) << ""
            << "Ход работы" << false;
        QTest::newRow("Image1") << "Image1" << QByteArray("QWidget") << QRect(16, 352, 505, 17) << ""
                                << "" << true;
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, kind);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QFETCH(QString, accessibleName);
        QFETCH(bool, hidden);

        auto* control = m_form->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->metaObject()->className(), kind);
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(captionOf(control), caption);
        if (!accessibleName.isEmpty())
            QCOMPARE(accessibleNameOf(control), accessibleName);
        QCOMPARE(control->isHidden(), hidden);
    }

    void memos_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Memo1") << "Memo1";
        QTest::newRow("Memo2") << "Memo2";
    }

    void memos()
    {
        QFETCH(QString, name);
        auto* field = m_form->findChild<app::MemoField*>(name);
        QVERIFY(field);
        const QPlainTextEdit* memo = editorOf(field);
        QVERIFY(memo);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(memo->tabChangesFocus());
        QVERIFY(!memo->isReadOnly());
    }

    void captionsFitTheirBoxes()
    {
        for (QPushButton* button : { m_form->Button1, m_form->Button2 }) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect contents
                = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= contents.width(),
                qPrintable(button->objectName()));
        }
        const QFontMetrics metrics = m_form->Label1->fontMetrics();
        QVERIFY(metrics.horizontalAdvance(m_form->Label1->text()) <= m_form->Label1->width());
        QVERIFY(metrics.height() <= m_form->Label1->height());
    }

    void window()
    {
        QCOMPARE(m_form->windowTitle(), QString("Тальвика текста"));
        QCOMPARE(m_form->windowIconText(), QString("Тальвика"));
        QCOMPARE(m_form->size(), QSize(528, 329));
        QCOMPARE(m_form->minimumSize(), QSize(528, 329));
        QCOMPARE(m_form->maximumSize(), QSize(528, 329));
        // The offscreen screen is 800 by 800 pixels. At scale 1 the window opens where it was
        // designed; at scale 2 the screen is 400 by 400, so the window moves up just enough to fit
        // and, wider than the screen, starts at its left edge.
        const QRect screen = m_form->screen()->availableGeometry();
        QCOMPARE(m_form->pos(), screen.width() >= 720 ? QPoint(192, 114) : QPoint(0, screen.height() - 329));
        const Qt::WindowFlags flags = m_form->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(m_form->backgroundRole(), QPalette::Button);
        QVERIFY(m_form->autoFillBackground());
        const QFont font = m_form->font();
        QVERIFY(font.family() == "MS Sans Serif" ? font.pointSize() == 8 : font.pixelSize() == 11);
    }

    void initialState()
    {
        QCOMPARE(m_form->LabelLength->text(), QString());
        QCOMPARE(m_form->ProgressBar1->minimum(), 0);
        QCOMPARE(m_form->ProgressBar1->maximum(), 100);
        QCOMPARE(m_form->ProgressBar1->value(), 0);
        QVERIFY(!m_form->ProgressBar1->isTextVisible());
        QVERIFY(!m_form->carrierImage().isPresent());
        QVERIFY(QDir(folder()).isEmpty());

        // The first line and its line break, in Windows-1251.
        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        QCOMPARE(m_form->LabelLength->text(), QString("16"));
        QCOMPARE(storedBytes(), QByteArray("\xC8\xF1\xF5\xEE\xE4\xED\xFB\xE9 \xF2\xE5\xEA\xF1\xF2\r\n"));
        // A fresh carrier is as large as Image1 on the screen: 505 by 17 pixels at scale 1, twice
        // that at scale 2.
        const int scale = qRound(m_form->devicePixelRatioF());
        const picture::Bitmap stored = storedCarrier();
        QCOMPARE(stored.width(), 505 * scale);
        QCOMPARE(stored.height(), 17 * scale);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("three letters") << "abc" << QByteArray("abc");
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("lines") << "one\ntwo\n\nthree\n" << QByteArray("one\r\ntwo\r\n\r\nthree\r\n");
        QTest::newRow("Russian") << "Ёжик № 5" << QByteArray("\xA8\xE6\xE8\xEA \xB9 5");
        QTest::newRow("no-break space and tab") << "a\u00A0b\tc"
                                                << QByteArray("a\xA0"
                                                              "b\tc");
        QTest::newRow("longer than a fresh carrier") << QString(600, 'x') + "\n"
                + QString(600, u'я') << QByteArray(600, 'x') + "\r\n" + QByteArray(600, '\xFF');
    }

    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        m_form->Memo1->setText(text);

        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        QCOMPARE(storedBytes(), bytes);
        QCOMPARE(m_form->LabelLength->text(), QString::number(bytes.size()));
        QVERIFY(m_form->LabelLength->width()
            >= m_form->LabelLength->fontMetrics().horizontalAdvance(m_form->LabelLength->text()));
        QCOMPARE(m_form->ProgressBar1->value(), bytes.size());
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList { "Code.code" });

        // Two decodes in a row give the same text and leave the file at rest.
        for (int pass = 0; pass < 2; ++pass) {
            QTest::mouseClick(m_form->Button2, Qt::LeftButton);
            QCOMPARE(m_form->Memo2->text(), m_form->Memo1->text());
            QCOMPARE(m_form->LabelLength->text(), QString::number(bytes.size()));
            QCOMPARE(m_form->ProgressBar1->value(), bytes.size());
            QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList { "Code.code" });
        }
    }

    void errorBox_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("carrierFile");
        QTest::addColumn<bool>("decode");
        QTest::addColumn<QString>("message");

        const QByteArray none;
        QTest::newRow("no carrier file")
            << "" << none << true << "Cannot open file \"%1Code.bmp\". No such file or directory.";
        QTest::newRow("ends inside the headers") << "" << QByteArray("BM") << true << "Stream read error.";
        QTest::newRow("not a bitmap") << "" << QByteArray(64, 'x') << true << "Bitmap image is not valid.";
        QTest::newRow("no length pixel")
            << "" << onePixelBitmap() << true << "TProgressBar property out of range.";
        QTest::newRow("a character Windows-1251 lacks")
            << "ab\n€ ✓" << none << false
            << "The character \"✓\" (U+2713) at line 2, column 3 cannot be stored: Windows-1251 has no such "
               "character.";
    }

    void errorBox()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, carrierFile);
        QFETCH(bool, decode);
        QFETCH(QString, message);
        if (!carrierFile.isNull())
            writeFile(folder() + "Code.code", carrierFile);
        m_form->Memo1->setText(source);

        ShownBox seen;
        closeTheBoxWhenItOpens(seen);
        QTest::mouseClick(decode ? m_form->Button2 : m_form->Button1, Qt::LeftButton);

        QVERIFY(seen.shown);
        QCOMPARE(seen.text, message.contains("%1") ? message.arg(folder()) : message);
        QCOMPARE(seen.caption, QString("Тальвика"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // What the command changed stays: a decode has emptied the output.
        QCOMPARE(m_form->Memo2->text(), decode ? QString() : QString("Выходной текст\n"));
    }

    void aFileThatCannotBeCreated()
    {
        app::TForm1 form(carrier::CarrierFiles::inFolder((folder() + "missing/").toStdString()));
        form.Memo1->setText("abc");
        ShownBox seen;
        closeTheBoxWhenItOpens(seen);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QVERIFY(seen.shown);
        QCOMPARE(
            seen.text, "Cannot create file \"" + folder() + "missing/Code.bmp\". No such file or directory.");
        // The window and the carrier already show the new text.
        QCOMPARE(form.LabelLength->text(), QString("3"));
        QCOMPARE(form.ProgressBar1->value(), 3);
        QVERIFY(form.carrierImage().isPresent());
    }

    void keyboard()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        QCOMPARE(QApplication::focusWidget(), focusOf(m_form->Memo1));
        const QWidget* order[] = { m_form->Button1, m_form->Button2, m_form->Memo2, m_form->Memo1 };
        for (const QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), focusOf(next));
        }
        // Shift+Tab goes the same way back, through both buttons.
        const QWidget* backwards[] = { m_form->Memo2, m_form->Button2, m_form->Button1, m_form->Memo1 };
        for (const QWidget* previous : backwards) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), focusOf(previous));
        }
        QCOMPARE(m_form->Memo1->text(), QString("Исходный текст\n"));
        QCOMPARE(m_form->Memo2->text(), QString("Выходной текст\n"));

        m_form->Memo1->setCursorPosition(m_form->Memo1->text().size());
        QTest::keyClicks(m_form->Memo1, "ab");
        QTest::keyClick(m_form->Memo1, Qt::Key_Return);
        QTest::keyClicks(m_form->Memo1, "c");
        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        QCOMPARE(
            storedBytes(), QByteArray("\xC8\xF1\xF5\xEE\xE4\xED\xFB\xE9 \xF2\xE5\xEA\xF1\xF2\r\nab\r\nc"));
    }

    // Memo2 grows by appending at each frame; its text is never replaced whole. Short texts come
    // in a fixed number of frames, so that they visibly grow; long ones in far fewer frames than
    // characters.
    void outputGrowsByFrames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fewestFrames");
        QTest::addColumn<int>("mostFrames");

        QTest::newRow("3 characters, one a frame") << "abc" << 3 << 3;
        QTest::newRow("CR LF split across frames") << "a\nb" << 3 << 3;
        QTest::newRow("480 characters in 24 frames") << QString(480, 'a') << 24 << 24;
        QTest::newRow("a fresh carrier full in 24 frames") << QString(503, 'b') << 24 << 24;
        QString longText;
        while (longText.size() < 200'000)
            longText += "Строка длинного текста, который растёт кадр за кадром.\n";
        QTest::newRow("200,000 characters") << longText << 1 << 200'000 / 1024 + 1;
    }

    void outputGrowsByFrames()
    {
        QFETCH(QString, text);
        QFETCH(int, fewestFrames);
        QFETCH(int, mostFrames);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->Memo1->setText(text);
        QTest::mouseClick(m_form->Button1, Qt::LeftButton);

        QTextDocument* document = editorOf(m_form->Memo2)->document();
        int removals = 0;
        int insertions = 0;
        int misplacedInsertions = 0;
        connect(document, &QTextDocument::contentsChange, this, [&](int position, int removed, int added) {
            // The clear at the start of the command empties the document; then only appends follow.
            // A join moved to where the field wraps changes no text.
            if (removed == added)
                return;
            if (removed > 0)
                ++removals;
            else if (removals > 0 && added > 0) {
                ++insertions;
                misplacedInsertions += position + 1 != document->characterCount() - added;
            }
        });
        PaintedValues painted(m_form->ProgressBar1);
        QTest::mouseClick(m_form->Button2, Qt::LeftButton);

        // Each frame is painted during the command, with the bar further on than before.
        QVERIFY2(painted.values.size() >= fewestFrames, qPrintable(QString::number(painted.values.size())));
        QVERIFY(std::is_sorted(painted.values.begin(), painted.values.end()));
        QCOMPARE(painted.values.last(), m_form->ProgressBar1->maximum());
        QCOMPARE(editorOf(m_form->Memo2)->document(), document);
        QCOMPARE(m_form->Memo2->text(), text);
        QCOMPARE(removals, 1);
        QCOMPARE(misplacedInsertions, 0);
        QVERIFY2(
            insertions >= fewestFrames && insertions <= mostFrames, qPrintable(QString::number(insertions)));
    }

    // A carrier written elsewhere may hold any bytes: every kind of line break becomes one of the
    // memo's, and a zero byte, which a text field cannot hold, is left out.
    void storedBytesFromElsewhere_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");

        QTest::newRow("CR LF") << QByteArray("a\r\nb") << "a\nb";
        QTest::newRow("lone LF") << QByteArray("a\nb") << "a\nb";
        QTest::newRow("lone CR") << QByteArray("a\rb") << "a\nb";
        QTest::newRow("CR at the end") << QByteArray("ab\r") << "ab\n";
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << "a\n\nb";
        QTest::newRow("zero byte") << QByteArray("a\0b", 3) << "ab";
        QTest::newRow("Windows-1251 letters") << QByteArray("\xC0\xFF\xB8") << "Аяё";
    }

    void storedBytesFromElsewhere()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        picture::Bitmap stored = picture::Bitmap::white(bytes.size() + 2, 2);
        carrier::putLength(stored, std::int32_t(bytes.size()));
        carrier::WritableCharacterPixels pixels(stored, bytes.size());
        for (int k = 1; k <= bytes.size(); ++k)
            pixels.put(k, std::uint8_t(bytes[k - 1]));
        picture::saveBmpFile(stored, (folder() + "Code.code").toStdString());

        QTest::mouseClick(m_form->Button2, Qt::LeftButton);
        QCOMPARE(m_form->Memo2->text(), shown);
        QCOMPARE(m_form->LabelLength->text(), QString::number(bytes.size()));
    }

    // A carrier file cut short loads, and the pixels it lacks read as black: the window shows the
    // characters the file holds and the length its length pixel holds, without an error box. A
    // fresh carrier's data row starts at byte 22794, its length pixel at 22797, its text at 22800.
    void cutCarrierFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("shown");

        QTest::newRow("no pixels") << 54 << 0 << 0;
        QTest::newRow("before the data row") << 22794 << 0 << 0;
        QTest::newRow("before the length pixel") << 22797 << 0 << 0;
        // The length pixel's blue and green bytes, and no red one: 400 is red 144, green 1.
        QTest::newRow("inside the length pixel") << 22799 << 256 << 0;
        QTest::newRow("after the length pixel") << 22800 << 400 << 0;
        QTest::newRow("inside the first character") << 22802 << 400 << 0;
        QTest::newRow("after the first character") << 22803 << 400 << 1;
        QTest::newRow("inside the text") << 23000 << 400 << 66;
        QTest::newRow("after the text") << 24000 << 400 << 400;
        QTest::newRow("one byte short") << 25825 << 400 << 400;
    }

    void cutCarrierFile()
    {
        QFETCH(int, size);
        QFETCH(int, length);
        QFETCH(int, shown);
        QString text;
        for (int i = 0; i < 400; ++i)
            text += QChar('a' + i % 26);
        m_form->Memo1->setText(text);
        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        QFile file(folder() + "Code.code");
        QVERIFY(file.resize(size));

        app::TForm1 form(carrier::CarrierFiles::inFolder(folder().toStdString()));
        ShownBox seen;
        closeTheBoxWhenItOpens(seen);
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        QVERIFY(!seen.shown);
        QCOMPARE(form.Memo2->text(), text.left(shown));
        QCOMPARE(form.LabelLength->text(), QString::number(length));
    }

    // No input is handled during a command: a key that arrives meanwhile reaches Memo2 after it.
    void inputWaitsForTheCommand()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->Memo1->setText("abc");
        m_form->Button1->click();
        m_form->Memo2->setCursorPosition(m_form->Memo2->text().size());
        QCoreApplication::postEvent(
            m_form->Memo2, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
        m_form->Button2->click();
        QCOMPARE(m_form->Memo2->text(), QString("abc"));
        QCoreApplication::sendPostedEvents(m_form->Memo2, QEvent::KeyPress);
        QCOMPARE(m_form->Memo2->text().size(), 4);
        QVERIFY(m_form->Memo2->text().contains('x'));
    }

    // The window paints as any widget does; only the commands' own reports are paced.
    void repaintPaintsAtOnce()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        PaintedValues painted(m_form->ProgressBar1);
        m_form->repaint();
        m_form->repaint();
        QCOMPARE(painted.values.size(), 2);
    }

    // The carried font gives the captions their designed widths also where the system has no
    // Liberation Sans (the test run "without system fonts").
    void carriedFont() { QCOMPARE(QFontInfo(m_form->Button1->font()).family(), QString("Liberation Sans")); }

    void screenReaders()
    {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(m_form.get());
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QString("Тальвика текста"));

        m_form->Memo1->setText("abc");
        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        QAccessibleInterface* length = QAccessible::queryAccessibleInterface(m_form->LabelLength);
        QVERIFY(length);
        QCOMPARE(length->text(QAccessible::Name), QString("3"));
        const auto labels = length->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->object(), m_form->Label1);
    }

    // A text pasted from elsewhere may end its lines in CR LF or in CR alone: in the field each is
    // one line break, and it is stored as CR LF.
    void pastedLineBreaks_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("CR LF") << "a\r\nb" << QByteArray("a\r\nb");
        QTest::newRow("lone CR") << "a\rb" << QByteArray("a\r\nb");
        QTest::newRow("CR at the end") << "ab\r" << QByteArray("ab\r\n");
        QTest::newRow("CR CR LF") << "a\r\r\nb" << QByteArray("a\r\n\r\nb");
        QTest::newRow("paragraph separator")
            << QString("a") + QChar::ParagraphSeparator + "b" << QByteArray("a\r\nb");
    }

    void pastedLineBreaks()
    {
        QFETCH(QString, pasted);
        QFETCH(QByteArray, bytes);
        QApplication::clipboard()->setText(pasted);
        m_form->Memo1->selectAll();
        QTest::keyClick(m_form->Memo1, Qt::Key_V, Qt::ControlModifier);
        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        QCOMPARE(storedBytes(), bytes);
    }

    void enterPressesAFocusedButton_data()
    {
        QTest::addColumn<bool>("decode");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");

        QTest::newRow("Return on Button1") << false << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter on Button1") << false << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Return on Button2") << true << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter on Button2") << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }

    void enterPressesAFocusedButton()
    {
        QFETCH(bool, decode);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        m_form->Memo1->setText("abc");
        if (decode)
            QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        QPushButton* button = decode ? m_form->Button2 : m_form->Button1;
        button->setFocus();
        QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(storedBytes(), QByteArray("abc"));
        QCOMPARE(m_form->Memo2->text(), decode ? QString("abc") : QString("Выходной текст\n"));
    }

    // A command that runs longer than about 0.1 s shows the busy cursor on its frames; when it
    // has ended, also by failing, the cursor is the window's own again.
    void busyCursor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("decode");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("busy");

        QTest::newRow("a short decode") << "abc" << true << false << false;
        QTest::newRow("a decode of a fresh carrier's 24 frames")
            << QString(503, 'a') << true << false << true;
        QTest::newRow("an encode that fails when it saves") << QString(503, 'a') << false << true << true;
    }

    void busyCursor()
    {
        QFETCH(QString, text);
        QFETCH(bool, decode);
        QFETCH(bool, fails);
        QFETCH(bool, busy);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->Memo1->setText(text);
        if (decode)
            QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        if (fails)
            m_folder.reset();

        QList<bool> busyFrames;
        QObject::connect(m_form->ProgressBar1, &QProgressBar::valueChanged, m_form.get(), [&busyFrames] {
            const QCursor* cursor = QApplication::overrideCursor();
            busyFrames += cursor && cursor->shape() == Qt::WaitCursor;
        });
        // The error box opens after the command, with the cursor restored.
        ShownBox seen;
        bool busyUnderTheBox = true;
        if (fails) {
            QTimer::singleShot(0, [&] {
                busyUnderTheBox = QApplication::overrideCursor() != nullptr;
                closeTheBoxWhenItOpens(seen);
            });
        }
        QTest::mouseClick(decode ? m_form->Button2 : m_form->Button1, Qt::LeftButton);

        QVERIFY(!busyFrames.isEmpty());
        QCOMPARE(busyFrames.last(), busy);
        QVERIFY(!busyFrames.first());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(seen.shown, fails);
        if (fails)
            QVERIFY(!busyUnderTheBox);
    }

    // The busy cursor comes before a step that reports nothing for a while, not after it: while
    // the command waits for another command's lock, and before a large carrier file is loaded or
    // saved.
    void busyCursorBeforeAQuietStep_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("a decode waiting for the lock") << "lock decode";
        QTest::newRow("an encode waiting for the lock") << "lock encode";
        QTest::newRow("a decode loading a large carrier") << "load";
        QTest::newRow("an encode saving a large carrier") << "save";
        QTest::newRow("an encode turning a long text into bytes") << "convert";
    }

    void busyCursorBeforeAQuietStep()
    {
        QFETCH(QString, step);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // A carrier of 34 MB that holds three characters.
        picture::Bitmap stored = picture::Bitmap::white(step.startsWith("lock") ? 505 : 4096, 2800);
        carrier::putLength(stored, 3);
        carrier::WritableCharacterPixels pixels(stored, 3);
        for (int k = 1; k <= 3; ++k)
            pixels.put(k, 'a');
        picture::saveBmpFile(stored, (folder() + "Code.code").toStdString());
        if (step == "save")
            QTest::mouseClick(m_form->Button2, Qt::LeftButton);
        const int length = step == "convert" ? 500'000 : 600;
        m_form->Memo1->setText(QString(length, 'b'));

        // Another command holds the lock for a while, in a thread of the test's own.
        std::atomic<bool> held = false;
        std::atomic<bool> released = false;
        std::thread holder;
        if (step.startsWith("lock")) {
            holder = std::thread([&] {
                const files::FolderLock lock(folder().toStdString());
                held = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                released = true;
            });
            while (!held)
                std::this_thread::yield();
        }
        // Whether the step still lay ahead when the window painted with the busy cursor.
        const auto stepAhead = [&] {
            if (step.startsWith("lock"))
                return !released.load();
            if (step == "load" || step == "convert")
                return m_form->LabelLength->text().isEmpty();
            return !QFile::exists(folder() + "Code.bmp");
        };
        bool busyBeforeTheStep = false;
        PaintedValues painted(m_form->ProgressBar1, [&] {
            const QCursor* cursor = QApplication::overrideCursor();
            busyBeforeTheStep |= cursor && cursor->shape() == Qt::WaitCursor && stepAhead();
        });
        QTest::mouseClick(
            step.endsWith("decode") || step == "load" ? m_form->Button2 : m_form->Button1, Qt::LeftButton);
        if (holder.joinable())
            holder.join();

        QVERIFY(busyBeforeTheStep);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(m_form->LabelLength->text(),
            step.endsWith("encode") || step == "save" || step == "convert" ? QString::number(length) : "3");
    }

    // A line without a line break goes into a field in paragraphs that it lays out quickly, also
    // when it is pasted into the middle of a full one, and the field's text, its copy and what an
    // encode stores are exactly the line: no line break is added or lost.
    void longLines_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("as pasted") << "";
        QTest::newRow("the copy pasted at the end") << "copy";
        QTest::newRow("the copy pasted into the middle") << "middle";
    }

    void longLines()
    {
        QFETCH(QString, edit);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        app::MemoField* memo = m_form->Memo1;
        const QString line = unbrokenLine();
        QApplication::clipboard()->setText(line);
        memo->selectAll();
        QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);

        QString expected = line;
        if (edit == "copy" || edit == "middle") {
            memo->selectAll();
            QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QApplication::clipboard()->text(), line);
            const int at = edit == "copy" ? int(line.size()) : app::memo::paragraphLength / 2;
            memo->setCursorPosition(at);
            QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
            expected.insert(at, line);
        }
        QCOMPARE(memo->text(), expected);
        QVERIFY(longestParagraph(memo) <= mostInAParagraph);

        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        QCOMPARE(m_form->LabelLength->text(), QString::number(expected.size() + expected.count('\n')));
        QTest::mouseClick(m_form->Button2, Qt::LeftButton);
        QCOMPARE(m_form->Memo2->text(), expected);
        QVERIFY(longestParagraph(m_form->Memo2) <= mostInAParagraph);
        m_form->Memo2->selectAll();
        QTest::keyClick(m_form->Memo2, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), expected);
    }

    // Every key that steps through or edits the text acts at and around a join as Qt's own editor
    // does on the same line held as one paragraph: the same text, caret and clipboard after it.
    void keysAtJoins_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QList<QKeyCombination>>("keys");

        const QKeyCombination shiftRight(Qt::ShiftModifier, Qt::Key_Right);
        const QKeyCombination shiftLeft(Qt::ShiftModifier, Qt::Key_Left);
        const QKeyCombination right(Qt::Key_Right);
        const QKeyCombination left(Qt::Key_Left);
        const QKeyCombination letter(Qt::Key_X);
        // Not a key: the event loop runs here, and the field sets right the joins it shows.
        const QKeyCombination painted(Qt::Key_unknown);
        const QList<std::pair<const char*, QList<QKeyCombination>>> sequences = {
            { "Shift+Right twice and a letter", { shiftRight, shiftRight, letter } },
            { "Right twice and Backspace", { right, right, Qt::Key_Backspace } },
            { "ten Shift+Left and Ctrl+X",
                { shiftLeft, shiftLeft, shiftLeft, shiftLeft, shiftLeft, shiftLeft, shiftLeft, shiftLeft,
                    shiftLeft, shiftLeft, QKeyCombination(Qt::ControlModifier, Qt::Key_X) } },
            { "Left and a letter", { left, letter } },
            { "Ctrl+Backspace", { QKeyCombination(Qt::ControlModifier, Qt::Key_Backspace) } },
            { "Ctrl+Delete", { QKeyCombination(Qt::ControlModifier, Qt::Key_Delete) } },
            { "Ctrl+Right and a letter", { QKeyCombination(Qt::ControlModifier, Qt::Key_Right), letter } },
            { "Ctrl+Shift+Left and Delete",
                { QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Left), Qt::Key_Delete } },
            { "Backspace", { Qt::Key_Backspace } },
            { "Delete", { Qt::Key_Delete } },
            { "Enter", { Qt::Key_Return } },
            { "a letter, a pause and Ctrl+Z",
                { letter, painted, QKeyCombination(Qt::ControlModifier, Qt::Key_Z) } },
            { "a letter, a pause, Ctrl+Z and Ctrl+Shift+Z",
                { letter, painted, QKeyCombination(Qt::ControlModifier, Qt::Key_Z), painted,
                    QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z) } },
        };
        QString prose;
        while (prose.size() < 2 * app::memo::paragraphLength + 500)
            prose += "Тальвика прячет текст в цветах картинки, 1251 letters; ";
        QString word;
        while (word.size() < 2 * app::memo::paragraphLength + 500)
            word += "Тальвика";
        for (const auto& [name, keys] : sequences) {
            QTest::addRow("prose, %s", name) << prose << keys;
            QTest::addRow("one word, %s", name) << word << keys;
        }
    }

    void keysAtJoins()
    {
        QFETCH(QString, line);
        QFETCH(QList<QKeyCombination>, keys);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        app::MemoField* memo = m_form->Memo1;
        QPlainTextEdit reference;
        // The field as shown around its first join, which then lies where the field wraps.
        const auto shownAroundTheJoin = [&] {
            memo->setText(line);
            memo->setCursorPosition(app::memo::paragraphLength - 60);
            settle(memo);
        };
        shownAroundTheJoin();
        const int join = editorOf(memo)->document()->findBlockByNumber(1).position() - 1;
        QVERIFY(join > app::memo::paragraphLength - 200 && join <= app::memo::paragraphLength);
        for (int offset = join - 12; offset <= join + 3; ++offset) {
            shownAroundTheJoin();
            memo->setCursorPosition(offset);
            reference.setPlainText(line);
            QTextCursor cursor = reference.textCursor();
            cursor.setPosition(offset);
            reference.setTextCursor(cursor);
            QApplication::clipboard()->clear();
            for (const QKeyCombination key : keys) {
                if (key.key() == Qt::Key_unknown)
                    settle(memo);
                else
                    QTest::keyClick(memo, key.key(), key.keyboardModifiers());
            }
            const QString cut = QApplication::clipboard()->text();
            for (const QKeyCombination key : keys) {
                if (key.key() != Qt::Key_unknown)
                    QTest::keyClick(&reference, key.key(), key.keyboardModifiers());
            }
            // Where the texts part, for the message.
            const QString held = memo->text();
            const QString expected = reference.toPlainText();
            const auto differ = std::mismatch(held.begin(), held.end(), expected.begin(), expected.end());
            const qsizetype at = differ.first - held.begin();
            const QString where = QString("at offset %1, the texts part at %2: «%3» and «%4»")
                                      .arg(offset)
                                      .arg(at)
                                      .arg(held.mid(at - 5, 20), expected.mid(at - 5, 20));
            QVERIFY2(memo->text() == reference.toPlainText(), qPrintable(where));
            QVERIFY2(memo->cursorPosition() == reference.textCursor().position(), qPrintable(where));
            QVERIFY2(cut == QApplication::clipboard()->text(), qPrintable(where));
        }
    }

    // A screen reader gets the field's text exactly, however the field holds it: the characters,
    // their count, ranges read with getText, the caret and the selection, all in offsets of the
    // text; and lines that are the rows on the screen.
    void accessibleTextOfALongLine()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        app::MemoField* memo = m_form->Memo1;
        QString line;
        while (line.size() < 20'000)
            line += "Тальвика прячет текст, combining e\u0301 and 漢字 too; ";
        line.truncate(20'000);
        memo->setText(line + "\nand a second line");
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(editorOf(memo));
        QVERIFY(accessible);
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text);
        QCOMPARE(accessible->text(QAccessible::Name), QString("Исходный текст"));
        QCOMPARE(text->characterCount(), line.size() + 18);
        QCOMPARE(text->text(0, text->characterCount()), memo->text());
        for (int start = 0; start < line.size(); start += 997)
            QCOMPARE(text->text(start, start + 1500), memo->text().mid(start, 1500));

        memo->setCursorPosition(12'345);
        QCOMPARE(text->cursorPosition(), 12'345);
        text->setCursorPosition(app::memo::paragraphLength);
        QCOMPARE(memo->cursorPosition(), app::memo::paragraphLength);
        memo->select(app::memo::paragraphLength + 3, app::memo::paragraphLength - 3);
        int start = 0;
        int end = 0;
        text->selection(0, &start, &end);
        QCOMPARE(
            std::pair(start, end), std::pair(app::memo::paragraphLength - 3, app::memo::paragraphLength + 3));
        text->setSelection(0, 3 * app::memo::paragraphLength - 5, 3 * app::memo::paragraphLength + 5);
        QCOMPARE(memo->selectedText(), line.mid(3 * app::memo::paragraphLength - 5, 10));

        // The rows follow one another without a gap, hold no line break but the line's own, and
        // each is as wide as the field shows.
        const QStringList rows = rowsOf(memo);
        QCOMPARE(rows.join(QString()), memo->text());
        QCOMPARE(rows.filter("\n").size(), 1);
        QVERIFY(rows.size() > 20'000 / 60);
        const QFontMetrics metrics = editorOf(memo)->fontMetrics();
        for (const QString& row : rows)
            QVERIFY2(metrics.horizontalAdvance(row.trimmed()) <= editorOf(memo)->viewport()->width(),
                qPrintable(row));
    }

    // A long line wraps as any line does: in a text of one repeated word, every row but the last
    // holds as many words as the next, also where the line is joined, and Home, End and a click
    // right of a row's end keep to that row, as they do elsewhere.
    void rowsOfALongLineAreEven()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        app::MemoField* memo = m_form->Memo1;
        QString line;
        while (line.size() < 60'000)
            line += "ab ";
        memo->setText(line);
        // The rows as the field paints them, around each of the first joins.
        for (int around = 1; around <= 4; ++around) {
            memo->setCursorPosition(around * app::memo::paragraphLength);
            settle(memo);
            const QList<int> painted = paintedRows(memo);
            QVERIFY(painted.size() > 10);
            const auto [shortest, longest] = std::minmax_element(painted.begin(), painted.end());
            QVERIFY2(*longest - *shortest == 0,
                qPrintable(QString("painted rows of %1 to %2").arg(*shortest).arg(*longest)));
        }

        const QStringList rows = rowsOf(memo);
        QCOMPARE(rows.join(QString()), line);
        QList<int> lengths;
        for (const QString& row : rows.first(rows.size() - 1))
            lengths += int(row.size());
        const auto [shortest, longest] = std::minmax_element(lengths.begin(), lengths.end());
        QVERIFY2(
            *longest - *shortest == 0, qPrintable(QString("rows of %1 to %2").arg(*shortest).arg(*longest)));

        int rowStart = 0;
        for (int row = 0; row + 1 < rows.size() && row < 80; ++row) {
            const int rowEnd = rowStart + int(rows[row].size());
            memo->setCursorPosition(rowStart + 2);
            QTest::keyClick(memo, Qt::Key_End);
            QCOMPARE(memo->cursorPosition(), rowEnd - 1);
            QTest::keyClick(memo, Qt::Key_Home);
            QCOMPARE(memo->cursorPosition(), rowStart);
            QTest::keyClick(memo, Qt::Key_Down);
            QCOMPARE(memo->cursorPosition(), rowEnd);
            settle(memo);
            QAccessibleTextInterface* text
                = QAccessible::queryAccessibleInterface(editorOf(memo))->textInterface();
            QWidget* viewport = editorOf(memo)->viewport();
            const QPoint rowPoint = viewport->mapFromGlobal(text->characterRect(rowStart).center());
            QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() - 2, rowPoint.y()));
            QCOMPARE(memo->cursorPosition(), rowEnd - 1);
            rowStart = rowEnd;
        }
    }

    // Each field's editor gets the field's own accessible interface, not Qt's stock one for a
    // plain-text editor, which would count the joins as characters.
    void fieldsHaveTheirOwnAccessibleInterface()
    {
        for (const app::MemoField* memo : { m_form->Memo1, m_form->Memo2 })
            QVERIFY(
                dynamic_cast<app::MemoAccessible*>(QAccessible::queryAccessibleInterface(editorOf(memo))));
    }

    // A screen reader's character, word and sentence at, before and after an offset are what Qt's
    // own rules find in the whole text, at and around the joins of a long line of two scripts.
    void screenReaderItemsAroundJoins_data()
    {
        QTest::addColumn<int>("boundary");
        QTest::newRow("character") << int(QAccessible::CharBoundary);
        QTest::newRow("word") << int(QAccessible::WordBoundary);
        QTest::newRow("sentence") << int(QAccessible::SentenceBoundary);
    }

    void screenReaderItemsAroundJoins()
    {
        QFETCH(int, boundary);
        const auto kind = QAccessible::TextBoundaryType(boundary);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QString line;
        while (line.size() < 5 * app::memo::paragraphLength)
            line += "Тальвика прячет текст. Latin words, и ещё слова; ";
        m_form->Memo1->setText(line + "\nи последняя строка");
        settle(m_form->Memo1);
        QAccessibleTextInterface* text
            = QAccessible::queryAccessibleInterface(editorOf(m_form->Memo1))->textInterface();
        const app::AccessibleStretch whole(m_form->Memo1->text());
        QList<int> offsets = { 0, 1, int(line.size()), int(line.size()) + 1, whole.characterCount() - 1,
            whole.characterCount() };
        for (QTextBlock block = editorOf(m_form->Memo1)->document()->begin(); block.isValid();
             block = block.next()) {
            const int join
                = qobject_cast<app::MemoEditor*>(editorOf(m_form->Memo1))->offsetOf(block.position());
            for (int near = std::max(join - 3, 0); near <= join + 3; ++near)
                offsets << near;
        }
        for (const int offset : offsets) {
            int start = 0;
            int end = 0;
            int wantedStart = 0;
            int wantedEnd = 0;
            const QString where = QString("at offset %1").arg(offset);
            // At the text's end Qt's rules for a word or a sentence never return; the field says
            // there is none.
            if (offset == whole.characterCount() && kind != QAccessible::CharBoundary) {
                QCOMPARE(text->textAtOffset(offset, kind, &start, &end), QString());
                QCOMPARE(std::pair(start, end), std::pair(offset, offset));
                continue;
            }
            QCOMPARE(text->textAtOffset(offset, kind, &start, &end),
                whole.QAccessibleTextInterface::textAtOffset(offset, kind, &wantedStart, &wantedEnd));
            QVERIFY2(std::pair(start, end) == std::pair(wantedStart, wantedEnd), qPrintable(where));
            QCOMPARE(text->textBeforeOffset(offset, kind, &start, &end),
                whole.QAccessibleTextInterface::textBeforeOffset(offset, kind, &wantedStart, &wantedEnd));
            QVERIFY2(std::pair(start, end) == std::pair(wantedStart, wantedEnd), qPrintable(where));
            QCOMPARE(text->textAfterOffset(offset, kind, &start, &end),
                whole.QAccessibleTextInterface::textAfterOffset(offset, kind, &wantedStart, &wantedEnd));
            QVERIFY2(std::pair(start, end) == std::pair(wantedStart, wantedEnd), qPrintable(where));
        }
    }

    // A double-click selects the word under it, also a word that a join divides: in a line of one
    // word, the whole line, on either side of the join.
    void doubleClickSelectsAWordAcrossAJoin()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        app::MemoField* memo = m_form->Memo1;
        QString word;
        while (word.size() < 3 * app::memo::paragraphLength)
            word += "Тальвика";
        for (int side = -1; side <= 0; ++side) {
            memo->setText(word);
            memo->setCursorPosition(app::memo::paragraphLength);
            settle(memo);
            const int join = editorOf(memo)->document()->findBlockByNumber(1).position() - 1;
            QAccessibleTextInterface* text
                = QAccessible::queryAccessibleInterface(editorOf(memo))->textInterface();
            QWidget* viewport = editorOf(memo)->viewport();
            const QPoint at = viewport->mapFromGlobal(text->characterRect(join + side).center());
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
            QCOMPARE(memo->selectedText().size(), word.size());
        }
    }

    // Qt's own texts in the window, the fields' context menu among them, speak Russian as the
    // rest of it does, and the error box keeps its single "OK" button. Where Qt's translations
    // are missing, its English texts stay.
    void qtTexts_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QStringList>("menu");

        QTest::newRow("translations installed")
            << true
            << QStringList { "&Отменить действие", "&Повторить действие", "", "&Вырезать", "&Копировать",
                   "В&ставить", "Удалить", "", "Выделить всё" };
        QTest::newRow("translations missing")
            << false
            << QStringList { "&Undo", "&Redo", "", "Cu&t", "&Copy", "&Paste", "Delete", "", "Select All" };
    }

    void qtTexts()
    {
        QFETCH(bool, installed);
        QFETCH(QStringList, menu);
        QTemporaryDir empty;
        const std::unique_ptr<QTranslator> translator(
            app::installQtTranslations(installed ? app::qtTranslationsFolder() : empty.path()));
        QCOMPARE(translator != nullptr, installed);

        const std::unique_ptr<QMenu> shown(
            qobject_cast<app::MemoEditor*>(editorOf(m_form->Memo1))->createContextMenu());
        QStringList captions;
        for (const QAction* action : shown->actions())
            captions << action->text().section(u'\t', 0, 0);
        QCOMPARE(captions, menu);

        QAbstractButton* ok = nullptr;
        QTimer::singleShot(0, [&ok] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                QCOMPARE(box->buttons().size(), 1);
                ok = box->button(QMessageBox::Ok);
                QCOMPARE(ok->text(), QString("OK"));
                ok->click();
            }
        });
        QTest::mouseClick(m_form->Button2, Qt::LeftButton);
        QVERIFY(ok);
    }

private:
    QString folder() const { return m_folder->path() + "/"; }

    // The length of each row that the field painted last, but the text's last row.
    static QList<int> paintedRows(app::MemoField* memo)
    {
        QPlainTextEdit* editor = editorOf(memo);
        QList<int> rows;
        const QRect shown = editor->viewport()->rect();
        for (QTextBlock block = editor->cursorForPosition(shown.topLeft()).block(); block.isValid();
             block = block.next()) {
            const QRect area = editor->cursorRect(QTextCursor(block));
            if (area.top() > shown.bottom())
                break;
            for (int row = 0; row < block.layout()->lineCount(); ++row) {
                if (block.next().isValid() || row + 1 < block.layout()->lineCount())
                    rows += block.layout()->lineAt(row).textLength();
            }
        }
        return rows;
    }

    // The rows of a field's text as a screen reader reads them, line by line.
    static QStringList rowsOf(app::MemoField* memo)
    {
        QAccessibleTextInterface* text
            = QAccessible::queryAccessibleInterface(editorOf(memo))->textInterface();
        QStringList rows;
        for (int offset = 0; offset < text->characterCount();) {
            int start = 0;
            int end = 0;
            rows += text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
            if (start != offset || end <= offset)
                return rows << QString("a row from %1 to %2 at %3").arg(start).arg(end).arg(offset);
            offset = end;
        }
        return rows;
    }

    // A paragraph holds about paragraphLength characters, and one row more where a join moved to
    // where the field wraps.
    static constexpr int mostInAParagraph = app::memo::paragraphLength + app::memo::paragraphLength / 8;

    // The longest of a field's paragraphs, the most characters it lays out at once.
    static int longestParagraph(const app::MemoField* memo)
    {
        int longest = 0;
        for (QTextBlock block = editorOf(memo)->document()->begin(); block.isValid(); block = block.next())
            longest = std::max(longest, block.length() - 1);
        return longest;
    }

    // The text bytes in the carrier file, as its length pixel and character pixels hold them.
    picture::Bitmap storedCarrier() const
    {
        return picture::loadBmpFile((folder() + "Code.code").toStdString());
    }

    QByteArray storedBytes() const { return QByteArray::fromStdString(storedText(storedCarrier())); }

    static QByteArray onePixelBitmap()
    {
        QTemporaryDir scratch;
        const std::string path = (scratch.path() + "/one.bmp").toStdString();
        picture::saveBmpFile(picture::Bitmap::white(1, 1), path);
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<app::TForm1> m_form;
};

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
