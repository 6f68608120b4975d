#include "FormView.h"

#include "MemoField.h"
#include "Unit1.h"
#include "base/Error.h"
#include "carrier/CarrierLayout.h"
#include "carrier/TextCodec.h"
#include "files/DiskInterface.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace app {

namespace {

    // The window shows at most one frame per interval: a repaint after every character would make
    // a long text wait on the screen rather than on the work.
    constexpr auto frameInterval = std::chrono::milliseconds(16);
    // A text that fits a fresh carrier is short enough to finish in a handful of frames. It is shown
    // in this many frames, paced by the frame interval, so that the user still sees the bar and the
    // text grow; longer texts run at full speed.
    constexpr auto pacedLength = std::int32_t(carrier::capacity(carrier::freshWidth, carrier::freshHeight));
    constexpr std::int32_t framesOfPacedText = 24;
    // Reading the clock after every character would cost more than the character itself, and a
    // thousand characters take far less than a frame.
    constexpr std::int32_t charactersBetweenFrameChecks = 1024;
    // A command that takes longer than this shows the busy cursor, so that the user knows why the
    // window does not answer.
    constexpr auto busyAfter = std::chrono::milliseconds(100);
    // A carrier file this large takes about 0.1 s or more to save (less to load): the busy cursor
    // shows before it rather than after it.
    constexpr std::uint64_t largeFile = 32 * 1024 * 1024;
    // Turning a field's text of this many characters into bytes takes about 0.1 s (2.6 million
    // took 0.6 s): the busy cursor shows from the click.
    constexpr qsizetype longText = 400 * 1000;
    // The most characters of a decode's output held outside the field, 2 MiB of UTF-16.
    constexpr qsizetype outputPiece = 1024 * 1024;

}

FormView::FormView(TForm1& form) : m_form(form) { }

std::string FormView::sourceText() const
{
    // The memo's lines end in LF, and it holds no CR.
    return carrier::toCarrierLineBreaks(m_form.Memo1->text().toStdString());
}

void FormView::clearOutput()
{
    // The output grows a frame at a time; as undo steps those frames would only cost time and
    // memory, so the command's output comes without an undo history.
    m_form.Memo2->setUndoEnabled(false);
    m_form.Memo2->setText({});
    m_pendingOutput.clear();
    m_afterCarriageReturn = false;
}

// A memo knows only line breaks, so a CR on its own becomes one too, and a CR LF one line break.
void FormView::appendCharacter(QChar c)
{
    const bool lineFeedAfterCarriageReturn = m_afterCarriageReturn && c == u'\n';
    m_afterCarriageReturn = c == u'\r';
    if (lineFeedAfterCarriageReturn)
        return;
    m_pendingOutput += m_afterCarriageReturn ? QChar(u'\n') : c;
}

void FormView::appendOutput(std::string_view text)
{
    for (const QChar c : QString::fromUtf8(text.data(), qsizetype(text.size())))
        appendCharacter(c);
}

void FormView::showCharacters(
    std::int32_t first, std::span<const std::uint8_t> bytes, const carrier::CharacterTexts& texts)
{
    // A decode's table is read on its first window.
    if (first == 1 || m_unitsOf != &texts) {
        m_unitsOf = &texts;
        m_unitsFit = true;
        for (std::size_t byte = 0; byte < m_units.size(); ++byte) {
            const std::string_view text = texts[std::uint8_t(byte)];
            const QString units = QString::fromUtf8(text.data(), qsizetype(text.size()));
            m_unitsFit = m_unitsFit && units.size() <= 1;
            m_hasUnit[byte] = units.size() == 1;
            m_units[byte] = units.isEmpty() ? u'\0' : units[0].unicode();
        }
    }
    // A paced text is shown a few characters a frame, as the base view shows it.
    if (m_paced || !m_unitsFit) {
        carrier::CommandView::showCharacters(first, bytes, texts);
        return;
    }
    // One frame is due at most every frameInterval, and a window of characters takes far less:
    // the clock is looked at once a window, and what it holds goes out with the next frame.
    const qsizetype start = m_pendingOutput.size();
    m_pendingOutput.resize(start + qsizetype(bytes.size()));
    char16_t* const begin = reinterpret_cast<char16_t*>(m_pendingOutput.data()) + start;
    char16_t* out = begin;
    bool afterCarriageReturn = m_afterCarriageReturn;
    for (const std::uint8_t byte : bytes) {
        const bool carriageReturn = byte == '\r';
        const bool skipped = (afterCarriageReturn && byte == '\n') || !m_hasUnit[byte];
        *out = carriageReturn ? u'\n' : m_units[byte];
        out += !skipped;
        afterCarriageReturn = carriageReturn;
    }
    m_pendingOutput.truncate(start + (out - begin));
    m_afterCarriageReturn = afterCarriageReturn;
    m_position = first + std::int32_t(bytes.size()) - 1;
    // A frame's characters can be the whole text, which the field copies as it takes them: they
    // go into the field a piece at a time, and are painted with the next frame.
    if (m_pendingOutput.size() >= outputPiece)
        flushOutput();
    if (m_throttle.clockCheckDue(std::int32_t(bytes.size())))
        showFrameIfDue();
}

void FormView::flushOutput()
{
    if (m_pendingOutput.isEmpty())
        return;
    m_form.Memo2->appendText(m_pendingOutput);
    // The buffer is kept for the next characters.
    m_pendingOutput.resize(0);
}

void FormView::showLength(std::int32_t length)
{
    // The label grows and shrinks with its caption and keeps its designed height.
    QLabel* label = m_form.LabelLength;
    label->setText(QString::number(length));
    label->resize(label->sizeHint().width(), label->height());
}

void FormView::setProgressRange(std::int32_t maximum)
{
    // Qt draws a range of 0 to 0 as a busy bar that keeps moving; an empty text shows an empty
    // bar instead.
    m_form.ProgressBar1->setRange(0, std::max(maximum, 1));
    m_paced = maximum <= pacedLength;
    m_throttle.start(
        m_paced ? (maximum + framesOfPacedText - 1) / framesOfPacedText : charactersBetweenFrameChecks);
    showBusyOnceSlow();
}

void FormView::setProgressPosition(std::int32_t position) { m_position = position; }

void FormView::repaint()
{
    if (m_throttle.clockCheckDue())
        showFrameIfDue();
}

void FormView::showFrameIfDue()
{
    const auto sinceLastFrame = m_throttle.sinceLastFrame();
    if (sinceLastFrame < frameInterval) {
        if (!m_paced)
            return;
        std::this_thread::sleep_for(frameInterval - sinceLastFrame);
    }
    showFrame();
}

void FormView::tellNote(const std::string& note)
{
    std::fprintf(stderr, "%s\n", base::printableMessage(note).c_str());
}

void FormView::tellWaiting(const std::string& notice)
{
    if (files::disk().isTerminal(STDERR_FILENO))
        tellNote(notice);
}

void FormView::beforeQuietStep(std::uint64_t fileBytes)
{
    if (m_busyShown)
        return;
    if (fileBytes >= largeFile)
        showBusy();
    else
        showBusyOnceSlow();
    // The cursor reaches the screen with the window's next paint; the step that follows paints
    // nothing for a while.
    if (m_busyShown)
        m_form.repaint();
}

void FormView::beginCommand(qsizetype convertedCharacters)
{
    m_commandStart = std::chrono::steady_clock::now();
    m_busyShown = false;
    // The cursor reaches the screen with a paint, before the conversion, which paints nothing.
    if (convertedCharacters >= longText) {
        showBusy();
        m_form.repaint();
    }
}

void FormView::endCommand()
{
    if (m_busyShown)
        QApplication::restoreOverrideCursor();
    m_busyShown = false;
    m_form.Memo2->setUndoEnabled(true);
}

// QWidget::repaint paints without handling any input, so clicks and keys that come during a
// command wait until it has ended.
void FormView::showFrame()
{
    flushOutput();
    m_form.ProgressBar1->setValue(m_position);
    showBusyOnceSlow();
    m_form.repaint();
    m_throttle.frameShown();
}

void FormView::showBusyOnceSlow()
{
    if (!m_busyShown && std::chrono::steady_clock::now() - m_commandStart >= busyAfter)
        showBusy();
}

void FormView::showBusy()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_busyShown = true;
}

}
