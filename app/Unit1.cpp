#include "Unit1.h"

#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "platform/Error.h"

#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <thread>

TForm1* Form1 = nullptr;

namespace {

QString g_applicationTitle;

// The window shows at most one frame per interval: a repaint after every character would make
// a long text wait on the screen rather than on the work.
constexpr auto frameInterval = std::chrono::milliseconds(16);
// A text that fits a fresh carrier is short enough to finish in a handful of frames. It is shown
// in this many frames, paced by the frame interval, so that the user still sees the bar and the
// text grow; longer texts run at full speed.
constexpr std::int32_t pacedLength = carrier::freshWidth - 2;
constexpr std::int32_t framesOfPacedText = 24;
// Reading the clock after every character would cost more than the character itself.
constexpr std::int32_t charactersBetweenClockChecks = 1024;

// The window is laid out for MS Sans Serif at 8 points, 11 pixels high at 96 dots per inch.
// Where that font is missing, a sans-serif of about its width at the same pixel height keeps
// every caption inside its designed box.
QFont designedFont()
{
    if (QFontDatabase::hasFamily("MS Sans Serif"))
        return QFont("MS Sans Serif", 8);
    QFont font;
    font.setFamilies({ "Microsoft Sans Serif", "Liberation Sans", "Arial", "Nimbus Sans", "DejaVu Sans" });
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

template<typename Control>
Control* place(Control* control, const char* name, const QRect& geometry)
{
    control->setObjectName(name);
    control->setGeometry(geometry);
    return control;
}

QPlainTextEdit* makeMemo(QWidget* form, const char* name, const QRect& geometry, const QString& firstLine)
{
    auto* memo = place(new QPlainTextEdit(form), name, geometry);
    memo->setPlainText(firstLine + "\n");
    memo->setAccessibleName(firstLine);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lines wrap at the field's width, so nothing ever lies to the right of it.
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setTabChangesFocus(true);
    return memo;
}

// The memo holds each line break as a block boundary, and its raw text separates blocks with
// U+2029; carrier texts join lines with CR LF.
bool isLineBreak(QChar c)
{
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QChar(0xFDD0)
        || c == QChar(0xFDD1);
}

// Carrier text to memo text. A memo knows only line breaks, so a CR LF, and a CR or LF on its
// own, each become one. The LF of a CR LF may arrive in the next frame, hence the carried flag.
// The text is changed in place and converted once: a frame can hold megabytes.
QString toMemoLines(std::string& text, bool& afterCarriageReturn)
{
    std::size_t out = 0;
    std::size_t at = 0;
    if (afterCarriageReturn && !text.empty() && text[0] == '\n')
        at = 1;
    afterCarriageReturn = false;
    while (at < text.size()) {
        const auto* found = static_cast<const char*>(std::memchr(text.data() + at, '\r', text.size() - at));
        const std::size_t end = found ? std::size_t(found - text.data()) : text.size();
        if (out != at)
            std::memmove(text.data() + out, text.data() + at, end - at);
        out += end - at;
        at = end;
        if (!found)
            break;
        text[out++] = '\n';
        ++at;
        if (at == text.size())
            afterCarriageReturn = true;
        else if (text[at] == '\n')
            ++at;
    }
    return QString::fromUtf8(text.data(), qsizetype(out));
}

}

void setApplicationTitle(const QString& title) { g_applicationTitle = title; }

QString applicationTitle() { return g_applicationTitle; }

TForm1::TForm1(carrier::CarrierFiles files, QWidget* parent)
    : QWidget(parent)
    , m_files(std::move(files))
    , m_image(carrier::freshWidth, carrier::freshHeight)
{
    setObjectName("Form1");
    setWindowTitle("Тальвика текста");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(528, 329);
    move(192, 114);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFont(designedFont());

    Button1 = place(new QPushButton("Закодировать", this), "Button1", { 16, 16, 81, 25 });
    Button2 = place(new QPushButton("Раскодировать", this), "Button2", { 272, 16, 97, 25 });
    Label1 = place(new QLabel("Длина строки:", this), "Label1", { 16, 48, 74, 13 });
    LabelLength = place(new QLabel(this), "LabelLength", { 96, 48, 3, 13 });
    Memo1 = makeMemo(this, "Memo1", { 16, 64, 225, 217 }, "Исходный текст");
    Memo2 = makeMemo(this, "Memo2", { 272, 64, 209, 217 }, "Выходной текст");
    ProgressBar1 = place(new QProgressBar(this), "ProgressBar1", { 16, 296, 473, 25 });
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setAccessibleName("Ход работы");

    // Image1 is never shown; it marks where the designed layout keeps the carrier. A fresh
    // carrier is 505 by 17 pixels on every screen: its size is a fact of the carrier file, which
    // any copy of the program reads, not a picture to be scaled with the window.
    Image1 = place(new QWidget(this), "Image1", { 16, 352, carrier::freshWidth, carrier::freshHeight });
    Image1->hide();

    setTabOrder(Memo1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Memo2);
    Memo1->setFocus();

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
}

void TForm1::Button1Click() { runCommand(carrier::encodeCommand); }

void TForm1::Button2Click() { runCommand(carrier::decodeCommand); }

// The one place where the window catches: no exception may cross Qt's event loop. What the
// command changed before it failed stays as it is, and the last frame shows it.
void TForm1::runCommand(Command command)
{
    std::optional<std::string> failure;
    try {
        command(*this, m_image, m_files, carrier::windows1251());
    } catch (...) {
        failure = platform::failureMessage();
    }
    try {
        showFrame();
    } catch (...) {
        failure = failure.value_or(platform::failureMessage());
    }
    Memo2->document()->setUndoRedoEnabled(true);
    if (failure)
        showError(*failure);
}

void TForm1::showError(const std::string& message)
{
    QMessageBox::critical(this, applicationTitle(), QString::fromStdString(platform::boxText(message)));
}

std::string TForm1::sourceText() const
{
    const QString raw = Memo1->document()->toRawText();
    QString text;
    text.reserve(raw.size() + raw.size() / 16);
    for (const QChar c : raw) {
        if (isLineBreak(c))
            text += u"\r\n";
        else
            text += c;
    }
    return text.toStdString();
}

void TForm1::clearOutput()
{
    // The output grows a frame at a time; as undo steps those frames would only cost time and
    // memory, so the command's output comes without an undo history.
    Memo2->document()->setUndoRedoEnabled(false);
    Memo2->clear();
    m_pendingOutput.clear();
    m_afterCarriageReturn = false;
}

void TForm1::appendOutput(std::string_view text) { m_pendingOutput += text; }

void TForm1::showLength(std::int32_t length)
{
    // The label grows and shrinks with its caption and keeps its designed height.
    LabelLength->setText(QString::number(length));
    LabelLength->resize(LabelLength->sizeHint().width(), LabelLength->height());
}

void TForm1::setProgressRange(std::int32_t maximum)
{
    // Qt draws a range of 0 to 0 as a busy bar that keeps moving; an empty text shows an empty
    // bar instead.
    ProgressBar1->setRange(0, std::max(maximum, 1));
    m_paced = maximum <= pacedLength;
    m_charactersPerCheck = m_paced ? std::max(1, (maximum + framesOfPacedText - 1) / framesOfPacedText)
                                   : charactersBetweenClockChecks;
    m_charactersToCheck = m_charactersPerCheck;
    m_lastFrame = std::chrono::steady_clock::now();
}

void TForm1::setProgressPosition(std::int32_t position) { m_position = position; }

void TForm1::repaint()
{
    if (--m_charactersToCheck > 0)
        return;
    m_charactersToCheck = m_charactersPerCheck;
    const auto sinceLastFrame = std::chrono::steady_clock::now() - m_lastFrame;
    if (sinceLastFrame < frameInterval) {
        if (!m_paced)
            return;
        std::this_thread::sleep_for(frameInterval - sinceLastFrame);
    }
    showFrame();
}

// Brings the controls up to date and paints them at once. QWidget::repaint paints without
// handling any input, so clicks and keys that come during a command wait until it has ended.
void TForm1::showFrame()
{
    if (!m_pendingOutput.empty()) {
        QTextCursor end(Memo2->document());
        end.movePosition(QTextCursor::End);
        end.insertText(toMemoLines(m_pendingOutput, m_afterCarriageReturn));
        m_pendingOutput.clear();
    }
    ProgressBar1->setValue(m_position);
    QWidget::repaint();
    m_lastFrame = std::chrono::steady_clock::now();
}
