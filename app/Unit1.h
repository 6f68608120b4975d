#pragma once

#include "FormView.h"
#include "MemoField.h"
#include "carrier/CarrierFiles.h"
#include "carrier/CarrierImage.h"
#include "carrier/Commands.h"

#include <QWidget>

#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace app {

/// The application's title: the caption of every error box and the name the desktop shows.
/// Qt's application display name stays unset, because on X11 Qt appends it to every window title.
void setApplicationTitle(const QString& title);
QString applicationTitle();

/// The program's one window. It owns the carrier; the two commands report on it through its view.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    /// The carrier file lives beside the program; tests give a folder of their own.
    explicit TForm1(
        carrier::CarrierFiles files = carrier::CarrierFiles::inCarrierFolder(), QWidget* parent = nullptr);

    const carrier::CarrierImage& carrierImage() const { return m_image; }

    QPushButton* Button1;
    QPushButton* Button2;
    QLabel* Label1;
    QLabel* LabelLength;
    MemoField* Memo1;
    MemoField* Memo2;
    QProgressBar* ProgressBar1;
    QWidget* Image1;

public slots:
    void Button1Click();
    void Button2Click();

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    void runCommand(carrier::Command command, qsizetype convertedCharacters);
    void showError(const std::string& message);
    void placeOnScreen();

    carrier::CarrierFiles m_files;
    /// What Image1 holds: absent until the first encode or load.
    carrier::CarrierImage m_image;
    FormView m_view;
    /// Whether the window has been placed with its frame, once the window manager has framed it.
    bool m_placedWithFrame = false;
};

}
