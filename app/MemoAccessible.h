#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace app {

/// Qt's accessibility factory for the editor inside a MemoField: what a screen reader reads of a
/// field is its text as the field holds it, whatever its joins, with offsets counted in that
/// text and lines that are the rows on the screen.
QAccessibleInterface* accessibleMemo(const QString& className, QObject* object);

}
