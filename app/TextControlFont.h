#pragma once

#include <QFont>
#include <QObject>

namespace app {

/// While it lives, each document that Qt's text editors make for themselves takes the given font
/// before it is first laid out.
///
/// A QPlainTextEdit first makes a rich-text document that it throws away a moment later, and lays
/// it out at once in the application's font, which the window shows nowhere: on a desktop without
/// a font of its own that is «Sans Serif», no family of its own, looked for among fontconfig's
/// fallbacks and loaded (DejaVu Sans), 4.9 million instructions, a fifth of what the window's
/// start-up took beyond a bare widget's. In the editor's own font, which its real document takes
/// in any case, that first layout finds the font already loaded. Each document is given the font
/// only while it has no layout yet, so that giving it never lays it out.
class TextControlFont : public QObject {
public:
    /// Watches the application's events from now on.
    explicit TextControlFont(const QFont& font);
    ~TextControlFont() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFont m_font;
};

}
