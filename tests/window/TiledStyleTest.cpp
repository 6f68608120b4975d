// The scroll bars and the progress bar painted a tile at a time: the same pixels as the
// application's style paints, in every state, at either scale and on any background, and no
// thread of Qt's pool started for them. Each test function runs in a process of its own.

#include "app/TiledStyle.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyleOptionProgressBar>
#include <QStyleOptionSlider>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// A background that differs from pixel to pixel, so that a tile that started from anything but
// the pixels beneath it shows.
QImage background(const QSize& size, qreal scale)
{
    QImage image(size * scale, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x * y) % 256));
    image.setDevicePixelRatio(scale);
    return image;
}

// The control's picture as the style paints it on a background, as large as the control, which
// clips what the style paints beyond it as the control's window does.
QImage painted(
    QStyle* style, const QSize& size, qreal scale, const std::function<void(QStyle*, QPainter*)>& paint)
{
    QImage image = background(size, scale);
    QPainter painter(&image);
    paint(style, &painter);
    return image;
}

// The number of threads of this process.
int threadCount() { return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); }

}

class TiledStyleTest : public QObject {
    Q_OBJECT

private slots:
    void scrollBarLooksTheSame_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("active");
        QTest::addColumn<bool>("sunken");
        QTest::addColumn<qreal>("scale");
        const int slider = QStyle::SC_ScrollBarSlider;
        const int down = QStyle::SC_ScrollBarAddLine;
        const int up = QStyle::SC_ScrollBarSubLine;
        for (qreal scale : { 1.0, 2.0 }) {
            const QByteArray at = scale == 1 ? "" : " at scale 2";
            QTest::newRow("nothing to scroll" + at) << 0 << 0 << 0 << false << scale;
            QTest::newRow("at the top" + at) << 500 << 0 << 0 << false << scale;
            QTest::newRow("in the middle" + at) << 500 << 250 << 0 << false << scale;
            QTest::newRow("at the end" + at) << 500 << 500 << 0 << false << scale;
            QTest::newRow("slider under the mouse" + at) << 500 << 250 << slider << false << scale;
            QTest::newRow("slider dragged" + at) << 500 << 250 << slider << true << scale;
            QTest::newRow("down arrow pressed" + at) << 500 << 100 << down << true << scale;
            QTest::newRow("up arrow under the mouse" + at) << 500 << 100 << up << false << scale;
        }
    }

    void scrollBarLooksTheSame()
    {
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(int, active);
        QFETCH(bool, sunken);
        QFETCH(qreal, scale);
        QScrollBar bar(Qt::Vertical);
        bar.resize(17, 217);
        bar.setRange(0, maximum);
        bar.setPageStep(100);
        bar.setValue(value);
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.sliderPosition = option.sliderValue = bar.value();
        option.singleStep = bar.singleStep();
        option.pageStep = bar.pageStep();
        option.subControls = QStyle::SC_All;
        option.activeSubControls = QStyle::SubControl(active);
        if (sunken)
            option.state |= QStyle::State_Sunken;
        if (active)
            option.state |= QStyle::State_MouseOver;
        QStyle* fusion = bar.style();
        app::TiledStyle::paintInTiles(&bar);
        QVERIFY(bar.style() != fusion);
        const auto paint = [&](QStyle* style, QPainter* painter) {
            style->drawComplexControl(QStyle::CC_ScrollBar, &option, painter, &bar);
        };
        QImage a = painted(bar.style(), bar.size(), scale, paint),
               b = painted(fusion, bar.size(), scale, paint);
        int n = 0;
        QRect r;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    ++n;
                    r |= QRect(x, y, 1, 1);
                }
        a.save("/tmp/cg25/ta.png");
        b.save("/tmp/cg25/tb.png");
        qDebug() << n << r << a.format() << b.format() << a.devicePixelRatio() << b.devicePixelRatio();
        QCOMPARE(a, b);
    }

    void progressBarLooksTheSame_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("text");
        QTest::addColumn<qreal>("scale");
        for (qreal scale : { 1.0, 2.0 }) {
            const QByteArray at = scale == 1 ? "" : " at scale 2";
            QTest::newRow("empty" + at) << 100 << 0 << false << scale;
            QTest::newRow("a third" + at) << 100 << 33 << false << scale;
            QTest::newRow("full" + at) << 100 << 100 << false << scale;
            QTest::newRow("an empty text's range, full" + at) << 1 << 1 << false << scale;
            QTest::newRow("with its text" + at) << 100 << 50 << true << scale;
        }
    }

    void progressBarLooksTheSame()
    {
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(bool, text);
        QFETCH(qreal, scale);
        QProgressBar bar;
        bar.resize(473, 25);
        QStyleOptionProgressBar option;
        option.initFrom(&bar);
        option.state |= QStyle::State_Horizontal;
        option.minimum = 0;
        option.maximum = maximum;
        option.progress = value;
        option.textVisible = text;
        option.text = QString::number(value) + "%";
        QStyle* fusion = bar.style();
        app::TiledStyle::paintInTiles(&bar);
        const auto paint = [&](QStyle* style, QPainter* painter) {
            style->drawControl(QStyle::CE_ProgressBar, &option, painter, &bar);
        };
        QCOMPARE(painted(bar.style(), bar.size(), scale, paint), painted(fusion, bar.size(), scale, paint));
    }

    // Painted as the window paints them, the scroll bar and the progress bar start no thread; Qt's
    // own painting of the same scroll bar starts the pool's.
    void paintsOnItsOwnThread()
    {
        QWidget window;
        window.resize(500, 250);
        auto* bar = new QScrollBar(Qt::Vertical, &window);
        bar->setGeometry(0, 0, 17, 217);
        auto* progress = new QProgressBar(&window);
        progress->setGeometry(20, 220, 473, 25);
        progress->setTextVisible(false);
        QImage image(window.size(), QImage::Format_RGB32);
        auto* plain = new QScrollBar(Qt::Vertical, &window);
        plain->setGeometry(30, 0, 17, 217);
        plain->hide();

        app::TiledStyle::paintInTiles(bar);
        app::TiledStyle::paintInTiles(progress);
        const int before = threadCount();
        window.render(&image);
        QCOMPARE(threadCount(), before);
        // And as they look later: scrolled, and the bar part or all the way filled.
        bar->setRange(0, 300);
        for (int value : { 0, 150, 300 }) {
            bar->setValue(value);
            progress->setValue(value / 3);
            window.render(&image);
            QCOMPARE(threadCount(), before);
        }

        plain->show();
        window.render(&image);
        QVERIFY2(threadCount() > before, "Qt's own painting of a tall scroll bar no longer starts threads");
    }

    // In a window, away from its corner, as the fields' scroll bars and the progress bar are.
    void windowLooksTheSame()
    {
        const auto window = [](bool tiled) {
            auto* form = new QWidget;
            form->resize(528, 329);
            auto* bar = new QScrollBar(Qt::Vertical, form);
            bar->setGeometry(224, 65, 17, 215);
            bar->setRange(0, 300);
            bar->setValue(120);
            auto* progress = new QProgressBar(form);
            progress->setGeometry(16, 296, 473, 25);
            progress->setTextVisible(false);
            if (tiled) {
                app::TiledStyle::paintInTiles(bar);
                app::TiledStyle::paintInTiles(progress);
            }
            return std::unique_ptr<QWidget>(form);
        };
        for (qreal scale : { 1.0, 2.0 }) {
            QImage tiled(QSize(528, 329) * scale, QImage::Format_RGB32);
            tiled.setDevicePixelRatio(scale);
            tiled.fill(Qt::black);
            QImage plain = tiled;
            window(true)->render(&tiled);
            window(false)->render(&plain);
            QCOMPARE(tiled, plain);
        }
    }
};

QTEST_MAIN(TiledStyleTest)
#include "TiledStyleTest.moc"
