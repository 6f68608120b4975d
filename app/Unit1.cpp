#include "Unit1.h"

#include "TiledStyle.h"
#include "base/Error.h"
#include "carrier/CarrierLayout.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <exception>
#include <optional>

// The font travels with the program as a resource of the window's library, which a static
// library only links when something names it. A build for a system that packages the font loads
// the system's copy of the same file instead; where that is missing, the font's family is still
// looked for by name.
static bool loadCarriedFont()
{
#ifdef TALVIKA_SYSTEM_FONT_FILE
    return QFontDatabase::addApplicationFont(QStringLiteral(TALVIKA_SYSTEM_FONT_FILE)) != -1;
#else
    Q_INIT_RESOURCE(fonts);
    return QFontDatabase::addApplicationFont(":/fonts/LiberationSans-Regular.ttf") != -1;
#endif
}

namespace app {

namespace {

    QString g_applicationTitle;

    // Where the window opens, as designed; it keeps this place wherever it fits on its screen.
    constexpr QPoint designedPosition(192, 114);

    // The window is laid out for MS Sans Serif at 8 points, 11 pixels high at 96 dots per inch.
    // Where that font is missing, Liberation Sans, which the program carries, has about its widths
    // at the same pixel height and keeps every caption inside its designed box. The fonts that
    // come after it are asked for only where the carried copy did not load: a font of several
    // families has Qt ask fontconfig for the fallbacks of each script as the font is first used,
    // about a quarter of what the window's start-up took beyond a bare widget's.
    QFont designedFont(bool carried)
    {
        // An installed family of that name: QFontDatabase::hasFamily would first have fontconfig
        // resolve the name as an alias, a tenth of a millisecond at start-up, where fontconfig only
        // adds sans-serif after it.
        if (QFontDatabase::families().contains("MS Sans Serif", Qt::CaseInsensitive))
            return QFont("MS Sans Serif", 8);
        QFont font;
        if (carried)
            font.setFamilies({ "Liberation Sans" });
        else
            font.setFamilies(
                { "Liberation Sans", "Microsoft Sans Serif", "Arial", "Nimbus Sans", "DejaVu Sans" });
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(11);
        return font;
    }

    // Qt shows a plain top-level widget to screen readers as a client area, which AT-SPI calls a
    // filler; the form is the application's window, a frame.
    QAccessibleInterface* accessibleForm(const QString& className, QObject* object)
    {
        if (className == QLatin1String(TForm1::staticMetaObject.className()) && object
            && object->isWidgetType())
            return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
        return nullptr;
    }

    template<typename Control>
    Control* place(Control* control, const char* name, const QRect& geometry)
    {
        control->setObjectName(name);
        control->setGeometry(geometry);
        return control;
    }

    MemoField* makeMemo(QWidget* form, const char* name, const QRect& geometry, const QString& firstLine)
    {
        auto* memo = place(new MemoField(form), name, geometry);
        memo->setText(firstLine + "\n");
        memo->setAccessibleName(firstLine);
        return memo;
    }

    QPushButton* makeButton(QWidget* form, const char* name, const QString& caption, const QRect& geometry)
    {
        auto* button = place(new QPushButton(caption, form), name, geometry);
        // Enter and the keypad's Enter press a focused button, as Space does.
        button->setAutoDefault(true);
        return button;
    }

}

void setApplicationTitle(const QString& title) { g_applicationTitle = title; }

QString applicationTitle() { return g_applicationTitle; }

TForm1::TForm1(carrier::CarrierFiles files, QWidget* parent)
    : QWidget(parent)
    , m_files(std::move(files))
    , m_image(carrier::freshWidth, carrier::freshHeight)
    , m_view(*this)
{
    static const bool carried = [] {
        QAccessible::installFactory(accessibleForm);
        return loadCarriedFont();
    }();

    setObjectName("Form1");
    setWindowTitle("Тальвика текста");
    // What a taskbar or a minimised window shows, where the platform uses it.
    setWindowIconText(applicationTitle());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(528, 329);
    placeOnScreen();
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFont(designedFont(carried));

    Button1 = makeButton(this, "Button1", "Закодировать", { 16, 16, 81, 25 });
    Button2 = makeButton(this, "Button2", "Раскодировать", { 272, 16, 97, 25 });
    Label1 = place(new QLabel("Длина строки:", this), "Label1", { 16, 48, 74, 13 });
    LabelLength = place(new QLabel(this), "LabelLength", { 96, 48, 3, 13 });
    // A screen reader says what the bare number counts: Label1 labels it.
    Label1->setBuddy(LabelLength);
    Memo1 = makeMemo(this, "Memo1", { 16, 64, 225, 217 }, "Исходный текст");
    Memo2 = makeMemo(this, "Memo2", { 272, 64, 209, 217 }, "Выходной текст");
    ProgressBar1 = place(new QProgressBar(this), "ProgressBar1", { 16, 296, 473, 25 });
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setAccessibleName("Ход работы");
    TiledStyle::paintInTiles(ProgressBar1);

    // Image1 is never shown; it marks where the designed layout keeps the carrier, and its size
    // in the screen's pixels is the size of a fresh carrier.
    Image1 = place(new QWidget(this), "Image1", { 16, 352, carrier::freshWidth, carrier::freshHeight });
    Image1->hide();

    // The order is set on the fields' editors, where the focus goes: set on the fields, Qt leaves
    // Shift+Tab its own order, which skips both buttons.
    setTabOrder(Memo1->focusProxy(), Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Memo2->focusProxy());
    Memo1->setFocus();

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
}

// The encode command first turns the source field's whole text into bytes.
void TForm1::Button1Click() { runCommand(carrier::encodeCommand, Memo1->length()); }

void TForm1::Button2Click() { runCommand(carrier::decodeCommand, 0); }

// The one place where the window catches: no exception may cross Qt's event loop. What the
// command changed before it failed stays as it is, and the last frame shows it.
void TForm1::runCommand(carrier::Command command, qsizetype convertedCharacters)
{
    // A fresh carrier is as large as Image1 is on the screen when the carrier is made.
    if (!m_image.isPresent()) {
        const qreal scale = Image1->devicePixelRatioF();
        m_image = carrier::CarrierImage(qRound(Image1->width() * scale), qRound(Image1->height() * scale));
    }
    std::optional<std::string> failure;
    m_view.beginCommand(convertedCharacters);
    try {
        command(m_view, m_image, m_files, carrier::windows1251());
    } catch (...) {
        failure = base::failureMessage();
    }
    try {
        m_view.showFrame();
    } catch (...) {
        failure = failure.value_or(base::failureMessage());
    }
    m_view.endCommand();
    if (failure)
        showError(*failure);
}

void TForm1::showError(const std::string& message)
{
    QMessageBox::critical(this, applicationTitle(), QString::fromStdString(base::boxText(message)));
}

// Before the window is shown its frame is unknown, and the window is placed by its client area.
// The window manager frames it later; the first move that shows the frame places the window
// again, frame and all. Later moves are the user's own.
void TForm1::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_placedWithFrame || !isVisible() || frameGeometry().size() == size())
        return;
    m_placedWithFrame = true;
    placeOnScreen();
}

// The designed position where the whole window, with its frame, fits on the screen it opens on;
// elsewhere the window moves just far enough to fit, and where it is larger than the screen, the
// top-left corner of its frame stays on it.
void TForm1::placeOnScreen()
{
    QScreen* screen = QGuiApplication::screenAt(designedPosition);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        move(designedPosition);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QSize frame = frameGeometry().size();
    const int x
        = std::max(available.left(), std::min(designedPosition.x(), available.right() + 1 - frame.width()));
    const int y
        = std::max(available.top(), std::min(designedPosition.y(), available.bottom() + 1 - frame.height()));
    if (pos() != QPoint(x, y))
        move(x, y);
}

}
