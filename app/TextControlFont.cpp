#include "TextControlFont.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QTextDocument>

namespace app {

TextControlFont::TextControlFont(const QFont& font) : m_font(font)
{
    QCoreApplication::instance()->installEventFilter(this);
}

TextControlFont::~TextControlFont() { QCoreApplication::instance()->removeEventFilter(this); }

// A document learns of each object made for it, its layout among them, before the layout is its
// own; a layout still being made is no layout yet.
bool TextControlFont::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        auto* document = qobject_cast<QTextDocument*>(watched);
        if (document && document->parent() && document->parent()->inherits("QWidgetTextControl")
            && !document->findChild<QAbstractTextDocumentLayout*>(QString(), Qt::FindDirectChildrenOnly))
            document->setDefaultFont(m_font);
    }
    return false;
}

}
