#pragma once

#include "carrier/CarrierFiles.h"
#include "carrier/CarrierImage.h"
#include "carrier/CommandView.h"
#include "carrier/TextCodec.h"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <string>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

/// The application's title: the caption of every error box and the name the desktop shows.
/// Qt's application display name stays unset, because on X11 Qt appends it to every window title.
void setApplicationTitle(const QString& title);
QString applicationTitle();

/// The program's one window. It owns the carrier and is the surface the two commands report on.
class TForm1 : public QWidget, public carrier::CommandView {
    Q_OBJECT

public:
    /// The carrier file lives beside the program; tests give a folder of their own.
    explicit TForm1(
        carrier::CarrierFiles files = carrier::CarrierFiles::besideProgram(), QWidget* parent = nullptr);

    std::string sourceText() const override;
    void clearOutput() override;
    void appendOutput(std::string_view text) override;
    void showLength(std::int32_t length) override;
    void setProgressRange(std::int32_t maximum) override;
    void setProgressPosition(std::int32_t position) override;
    /// Called by a command after every character; shows a frame when one is due.
    void repaint() override;

    const carrier::CarrierImage& carrierImage() const { return m_image; }

    QPushButton* Button1;
    QPushButton* Button2;
    QLabel* Label1;
    QLabel* LabelLength;
    QPlainTextEdit* Memo1;
    QPlainTextEdit* Memo2;
    QProgressBar* ProgressBar1;
    QWidget* Image1;

public slots:
    void Button1Click();
    void Button2Click();

private:
    using Command = void (*)(carrier::CommandView&, carrier::CarrierImage&, const carrier::CarrierFiles&,
        const carrier::TextCodec&);
    void runCommand(Command command);
    void showError(const std::string& message);
    void showFrame();

    carrier::CarrierFiles m_files;
    /// What Image1 holds: absent until the first encode or load.
    carrier::CarrierImage m_image;

    // What the command has reported since the last frame.
    std::string m_pendingOutput;
    bool m_afterCarriageReturn = false;
    std::int32_t m_position = 0;

    // The frame pacing of the running command.
    std::int32_t m_charactersPerCheck = 1;
    std::int32_t m_charactersToCheck = 1;
    bool m_paced = false;
    std::chrono::steady_clock::time_point m_lastFrame;
};

/// The program's window, as the start-up creates it.
extern TForm1* Form1;
