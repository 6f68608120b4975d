// The source field as a state machine: random scripts of keys, typing, pastes and menu entries
// run on the real field and on a plain QPlainTextEdit of the same size and font, the model, and
// after every step, once the event loop is idle, both hold the same text, caret and selection,
// and a screen reader reads the same. Start texts have lines around and across multiples of the
// field's paragraph length, where its joins lie. The seed is printed; a failing script shrinks to
// its shortest form. ./test runs 300 scripts of a fixed seed. TALVIKA_FIELD_STEPS sets the
// longest script (30 by default) and RapidCheck's RC_PARAMS the number of scripts and the seed,
// for a longer run:
//     RC_PARAMS="seed=1234 max_success=500" TALVIKA_FIELD_STEPS=200 field_property_tests
// A step fails if it takes more than a second of the thread's processor time; the time it waited
// for a processor on a loaded machine is not the field's. Each script runs in a window of its
// own, so that a failure does not hang on the scripts before it, and a failure is printed as it is
// found, with what differed: the text, the caret and selection (with the column that Up and Down
// keep in the model), what a screen reader reads, the clipboard, a menu entry, or the time.
// A failure also says the settings that its reproduction needs; each script's windows and what
// they left in the event queue are gone before the next script starts.
// The field scrolls and pages as Qt's editor would over its text with each line one paragraph,
// keeping that editor's top row, as a row of its line, and its fraction of a pixel. It counts
// every row at once, where Qt's editor counts a paragraph it has not laid out again since an edit
// by its old rows: the model's layout lays out every paragraph as its text changes (LaidOutLayout
// says why).
// Where the model takes the field's text after an undo that its history cannot follow, its
// page's fraction of a pixel comes from the test, and a page step after that which lands
// elsewhere gives the model the field's caret; the run says how many did.
// TALVIKA_FIELD_DEBUG prints where the rows of both start after every step, and their top rows.

#include "app/MemoDocument.h"
#include "app/MemoEditor.h"
#include "app/Unit1.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <rapidcheck.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using app::memo::paragraphLength;

// One thing a user does in the field.
struct Step {
    enum class Kind { key, type, paste, menu };
    Kind kind = Kind::key;
    int key = 0;
    int modifiers = 0;
    // What is typed or pasted.
    std::u16string text;
    // The menu entry, counted without the separators: Undo, Redo, Cut, Copy, Paste, Delete,
    // Select All.
    int entry = 0;
};

struct Script {
    std::u16string start;
    std::vector<Step> steps;
};

QString toQString(const std::u16string& text) { return QString::fromStdU16String(text); }

std::string printable(const std::u16string& text, std::size_t most = 80)
{
    QString shown = toQString(text).left(qsizetype(most));
    shown.replace("\r", "\\r").replace("\n", "\\n").replace(QChar::ParagraphSeparator, "\\u2029");
    return shown.toStdString() + (text.size() > most ? "…(" + std::to_string(text.size()) + ")" : "");
}

std::ostream& operator<<(std::ostream& out, const Step& step)
{
    switch (step.kind) {
    case Step::Kind::key:
        return out << QKeySequence(QKeyCombination(Qt::KeyboardModifiers(step.modifiers), Qt::Key(step.key)))
                          .toString()
                          .toStdString();
    case Step::Kind::type:
        return out << "type «" << printable(step.text) << "»";
    case Step::Kind::paste:
        return out << "paste «" << printable(step.text) << "»";
    case Step::Kind::menu:
        return out << "menu entry " << step.entry;
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const Script& script)
{
    out << "start «" << printable(script.start, 200) << "»\n";
    for (const Step& step : script.steps)
        out << "  " << step << "\n";
    return out;
}

// Words of both scripts the field is for, with spaces, digits and punctuation between them.
const std::u16string words = u"Тальвика прячет text в цветах 1251, ёж; Latin words and пробелы  ";

std::u16string stretchOfWords(int start, int length)
{
    std::u16string text;
    for (int k = 0; k < length; ++k)
        text += words[std::size_t(start + k) % words.size()];
    return text;
}

// A line of about a multiple of the paragraph length, a little shorter or longer.
rc::Gen<std::u16string> genLine()
{
    return rc::gen::apply(
        [](int paragraphs, int off, int start) {
            return stretchOfWords(start, std::max(paragraphs * paragraphLength + off, 0));
        },
        rc::gen::inRange(0, 4), rc::gen::inRange(-40, 41), rc::gen::inRange(0, int(words.size())));
}

rc::Gen<std::u16string> genStart()
{
    return rc::gen::apply(
        [](const std::vector<std::u16string>& lines, bool lineBreakAtEnd) {
            std::u16string text;
            for (std::size_t k = 0; k < lines.size(); ++k)
                text += (k > 0 ? u"\n" : u"") + lines[k];
            return lineBreakAtEnd ? text + u"\n" : text;
        },
        rc::gen::resize(10,
            rc::gen::nonEmpty(
                rc::gen::container<std::vector<std::u16string>>(rc::gen::resize(100, genLine())))),
        rc::gen::arbitrary<bool>());
}

struct KeyPress {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const std::vector<KeyPress>& keyPresses()
{
    static const std::vector<KeyPress> keys = [] {
        std::vector<KeyPress> keys;
        for (const Qt::KeyboardModifiers shift :
            { Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier) }) {
            for (const Qt::Key key :
                { Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End })
                keys.push_back({ key, shift });
            for (const Qt::Key key : { Qt::Key_PageUp, Qt::Key_PageDown })
                keys.push_back({ key, shift });
            for (const Qt::Key key : { Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End })
                keys.push_back({ key, shift | Qt::ControlModifier });
        }
        for (const Qt::Key key : { Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return })
            keys.push_back({ key, {} });
        for (const Qt::Key key :
            { Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_A, Qt::Key_Z, Qt::Key_X, Qt::Key_C, Qt::Key_V })
            keys.push_back({ key, Qt::ControlModifier });
        keys.push_back({ Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier });
        return keys;
    }();
    return keys;
}

// What is pasted: a few words, or a long stretch, with each kind of line break.
rc::Gen<std::u16string> genPasted()
{
    return rc::gen::apply(
        [](int length, int start, int breaks, int kind) {
            std::u16string text = stretchOfWords(start, length);
            static const std::u16string lineBreaks[] = { u"\n", u"\r\n", u"\r", u"\u2029" };
            for (int k = 1; k <= breaks && !text.empty(); ++k)
                text.insert(text.size() * std::size_t(k) / std::size_t(breaks + 1), lineBreaks[kind]);
            return text;
        },
        rc::gen::oneOf(rc::gen::inRange(0, 12), rc::gen::inRange(paragraphLength - 20, 3 * paragraphLength)),
        rc::gen::inRange(0, int(words.size())), rc::gen::inRange(0, 3), rc::gen::inRange(0, 4));
}

rc::Gen<Step> genStep()
{
    return rc::gen::weightedOneOf<Step>({
        { 12, rc::gen::map(rc::gen::inRange(0, int(keyPresses().size())),
                  [](int k) {
                      Step step;
                      step.key = keyPresses()[std::size_t(k)].key;
                      step.modifiers = int(keyPresses()[std::size_t(k)].modifiers);
                      return step;
                  }) },
        { 3, rc::gen::map(rc::gen::resize(6, rc::gen::nonEmpty(rc::gen::container<std::u16string>(
                              rc::gen::elementOf(std::u16string(u"abя ЖёZ1,"))))),
                 [](std::u16string text) {
                     Step step;
                     step.kind = Step::Kind::type;
                     step.text = std::move(text);
                     return step;
                 }) },
        { 1, rc::gen::map(genPasted(),
                 [](std::u16string text) {
                     Step step;
                     step.kind = Step::Kind::paste;
                     step.text = std::move(text);
                     return step;
                 }) },
        { 1, rc::gen::map(rc::gen::inRange(0, 7),
                 [](int entry) {
                     Step step;
                     step.kind = Step::Kind::menu;
                     step.entry = entry;
                     return step;
                 }) },
    });
}

int longestScript()
{
    const char* steps = std::getenv("TALVIKA_FIELD_STEPS");
    return steps ? std::max(std::atoi(steps), 1) : 30;
}

// The model's text as the user's: QPlainTextEdit's toPlainText() would turn a no-break space
// into a space, so the raw text is read, with its paragraph and line separators as line breaks.
QString modelText(const QPlainTextEdit& model)
{
    QString text = model.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    return text;
}

// A CR LF or a lone CR pasted into the field is one line break, as the window stores it; Qt's
// editor would make two of the first and keep the second as a character. The model is given the
// text with its line breaks as LF.
QString withLineFeeds(QString text)
{
    text.replace("\r\n", "\n").replace(u'\r', u'\n');
    return text;
}

// A copied text with every kind of line break as LF, to compare the two clipboards by.
QString lineBreaksAsLineFeeds(QString text)
{
    text = withLineFeeds(text);
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    return text;
}

QList<QAction*> entries(QMenu* menu)
{
    QList<QAction*> actions = menu->actions();
    actions.removeIf([](QAction* action) { return action->isSeparator(); });
    return actions;
}

double g_longestStep = 0;
double g_longestWall = 0;
std::size_t g_pageStepsTaken = 0;

double threadCpuMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Qt's editor lays out a paragraph when it first needs its rows. After an edit of several
// paragraphs it counts each of them by its old rows, or a new one as one row, until it lays it
// out again; where that happens while it counts its scroll range, the range stays short (7 rows
// where 31 do not fit on a page of 15) and its top row is kept in it, and where its top
// paragraph is not laid out then, a page step lands elsewhere. The field counts every row at
// once, so the model's layout, Qt's own, lays out every paragraph as the text changes, before it
// tells the editor, which then counts its scroll range again.
class LaidOutLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

protected:
    void documentChanged(int from, int removed, int added) override
    {
        {
            const QSignalBlocker quiet(this);
            QPlainTextDocumentLayout::documentChanged(from, removed, added);
            for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
                blockBoundingRect(block);
        }
        emit documentSizeChanged(documentSize());
        emit update();
    }
};

class Bench {
public:
    Bench() : m_folder(), m_form(carrier::CarrierFiles::inFolder(m_folder.path().toStdString()))
    {
        m_form.show();
        if (!QTest::qWaitForWindowExposed(&m_form))
            std::cerr << "The window did not show.\n";
        m_field = m_form.Memo1;
        m_editor = qobject_cast<app::MemoEditor*>(m_field->focusProxy());
        // The model as the field's editor is set up, at its size and in its font.
        auto* document = new QTextDocument(&m_model);
        document->setDocumentLayout(new LaidOutLayout(document));
        m_model.setDocument(document);
        m_model.setFont(m_editor->font());
        m_model.setLineWrapMode(m_editor->lineWrapMode());
        m_model.setVerticalScrollBarPolicy(m_editor->verticalScrollBarPolicy());
        m_model.setHorizontalScrollBarPolicy(m_editor->horizontalScrollBarPolicy());
        m_model.setTabChangesFocus(true);
        m_model.resize(m_editor->size());
        m_model.move(m_form.geometry().right() + 20, m_form.y());
        m_model.show();
        if (!QTest::qWaitForWindowExposed(&m_model))
            std::cerr << "The model did not show.\n";
    }

    app::MemoEditor* editor() const { return m_editor; }

    void begin(const QString& text)
    {
        m_field->setText(text);
        m_field->setCursorPosition(0);
        m_model.setPlainText(text);
        m_model.moveCursor(QTextCursor::Start);
        m_pasted = false;
        m_tookText = false;
        m_held = { text };
        QApplication::clipboard()->clear();
        idle();
    }

    // Runs a step on the field, then on the model, and says how they differ, if they do.
    std::optional<std::string> run(const Step& step)
    {
        const bool undoOrRedo = (step.kind == Step::Kind::key && step.key == Qt::Key_Z)
            || (step.kind == Step::Kind::menu && step.entry <= 1);
        m_fieldEntryEnabled = m_modelEntryEnabled = false;
        const QString clipboard = QApplication::clipboard()->text();
        const auto before = fieldState();
        const int fieldSteps = m_editor->document()->availableUndoSteps();
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = threadCpuMilliseconds();
        act(m_editor, step, step.kind == Step::Kind::paste ? toQString(step.text) : clipboard);
        idle();
        const double took = threadCpuMilliseconds() - cpuBefore;
        g_longestStep = std::max(g_longestStep, took);
        g_longestWall = std::max(g_longestWall, double(clock.elapsed()));
        if (took > 1000)
            return "the step took " + std::to_string(took) + " ms of processor time";
        if (undoOrRedo && m_pasted) {
            m_modelEntryEnabled = m_fieldEntryEnabled;
            // Where nothing was undone or redone, the model is left as it is, with the column
            // that Up and Down keep, as Qt's undo and redo leave it then; they still show the
            // caret, but for a menu entry that is disabled.
            if (fieldState() != before)
                return afterUndoingAPaste(step, clipboard);
            if (step.kind == Step::Kind::key || m_fieldEntryEnabled)
                m_model.ensureCursorVisible();
            idle();
            return compare();
        }
        const QString fieldClipboard = QApplication::clipboard()->text();
        const QString modelBefore = modelText(m_model);
        const QTextCursor modelCursor = m_model.textCursor();
        const int modelSteps = m_model.document()->availableUndoSteps();
        act(&m_model, step, withLineFeeds(step.kind == Step::Kind::paste ? toQString(step.text) : clipboard));
        idle();
        // Qt's editor can keep steps in its history that change no text, as after Enter is
        // undone: its Undo then stays enabled, and moves the caret to where Enter was pressed.
        // Enter with the caret in an empty line keeps one before the step that puts in the line
        // break, and two where it replaces a selection. The field keeps no such step: where it
        // undid nothing, the model is left as it was, and where it took back a change of the text,
        // the model undoes its next steps too, up to one that changes the text.
        if (undoOrRedo && modelText(m_model) == modelBefore
            && m_model.document()->availableUndoSteps() != modelSteps) {
            if (m_editor->document()->availableUndoSteps() == fieldSteps) {
                m_model.setTextCursor(modelCursor);
                m_modelEntryEnabled = m_fieldEntryEnabled;
            } else if (m_field->text() != std::get<0>(before)) {
                for (int left = m_model.document()->availableUndoSteps();;) {
                    act(&m_model, step, clipboard);
                    idle();
                    const int now = m_model.document()->availableUndoSteps();
                    if (now == left || modelText(m_model) != modelBefore)
                        break;
                    left = now;
                }
            }
        }
        m_pasted |= step.kind == Step::Kind::paste || (step.kind == Step::Kind::key && step.key == Qt::Key_V)
            || (step.kind == Step::Kind::menu && step.entry == 4);
        const bool copies = (step.kind == Step::Kind::key && (step.key == Qt::Key_X || step.key == Qt::Key_C))
            || (step.kind == Step::Kind::menu && (step.entry == 2 || step.entry == 3));
        if (copies
            && lineBreaksAsLineFeeds(fieldClipboard)
                != lineBreaksAsLineFeeds(QApplication::clipboard()->text()))
            return "the clipboards differ: «" + fieldClipboard.left(80).toStdString() + "» and «"
                + QApplication::clipboard()->text().left(80).toStdString() + "»";
        m_held.insert(m_field->text());
        // Once the model has taken the field's text, its page's fraction of a pixel comes from
        // the scrolling that set it up, not from Qt's own through the field's history, and a page
        // step can land a row away: the model then takes the field's caret too.
        const bool pageKey
            = step.kind == Step::Kind::key && (step.key == Qt::Key_PageUp || step.key == Qt::Key_PageDown);
        if (pageKey && m_tookText && compare()) {
            ++g_pageStepsTaken;
            takeCaret();
        }
        return compare();
    }

private:
    void act(QPlainTextEdit* editor, const Step& step, const QString& clipboard)
    {
        QApplication::clipboard()->setText(clipboard);
        switch (step.kind) {
        case Step::Kind::key:
            QTest::keyClick(editor, Qt::Key(step.key), Qt::KeyboardModifiers(step.modifiers));
            break;
        case Step::Kind::type:
            // A key for each character, as a keyboard sends it; QTest's keyClicks knows only ASCII.
            for (const QChar character : toQString(step.text))
                QTest::sendKeyEvent(
                    QTest::Click, editor, Qt::Key(character.toUpper().unicode()), QString(character), {});
            break;
        case Step::Kind::paste:
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
            break;
        case Step::Kind::menu: {
            std::unique_ptr<QMenu> menu(
                editor == m_editor ? m_editor->createContextMenu() : editor->createStandardContextMenu());
            const QList<QAction*> actions = entries(menu.get());
            const bool enabled = step.entry < actions.size() && actions[step.entry]->isEnabled();
            if (editor == m_editor)
                m_fieldEntryEnabled = enabled;
            else
                m_modelEntryEnabled = enabled;
            if (enabled)
                actions[step.entry]->trigger();
            break;
        }
        }
    }

    void idle() const
    {
        for (int turn = 0; turn < 3 || m_editor->settling(); ++turn)
            QCoreApplication::processEvents();
    }

    void dumpRows() const
    {
        QString rows;
        for (QTextBlock b = m_model.document()->begin(); b.isValid(); b = b.next()) {
            for (int r = 0; r < b.layout()->lineCount(); ++r)
                rows += QString::number(b.position() + b.layout()->lineAt(r).textStart()) + " ";
            rows += "| ";
        }
        std::cerr << "model rows: " << rows.toStdString() << "\n";
        rows.clear();
        for (QTextBlock b = m_editor->document()->begin(); b.isValid(); b = b.next()) {
            QTextLayout* l = m_editor->laidOut(b);
            for (int r = 0; r < l->lineCount(); ++r)
                rows += QString::number(m_editor->offsetOf(b.position() + l->lineAt(r).textStart())) + " ";
            rows += app::memo::continuesItsLine(b.next()) ? "+ " : "| ";
        }
        std::cerr << "field rows: " << rows.toStdString() << "\n";
        std::cerr << "top rows: the model's " << m_model.verticalScrollBar()->value() << " of "
                  << m_model.verticalScrollBar()->maximum() << " at " << m_model.offset() << ", the field's "
                  << m_editor->verticalScrollBar()->value() << " of "
                  << m_editor->verticalScrollBar()->maximum() << "\n";
    }

    // The field's text, caret and selection.
    std::tuple<QString, int, int, int> fieldState() const
    {
        QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(m_editor)->textInterface();
        int start = 0;
        int end = 0;
        reader->selection(0, &start, &end);
        return { m_field->text(), m_field->cursorPosition(), start, end };
    }

    // Qt's history joins a paste with the typing after it, or not, by rules of how it stored the
    // paste, and leaves the caret where the last command it takes back says; the field holds a
    // long paste in several commands and its steps are the user's. Once a paste was made, undo
    // and redo are held to a rule of their own: the field's text is one it held before. The
    // model then takes the field's text and caret, and the script goes on from there.
    std::optional<std::string> afterUndoingAPaste(const Step& step, const QString& clipboard)
    {
        const QString text = m_field->text();
        if (!m_held.contains(text))
            return "undo or redo gave a text that the field never held: «" + text.left(80).toStdString()
                + "»";
        QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(m_editor)->textInterface();
        int start = 0;
        int end = 0;
        reader->selection(0, &start, &end);
        const int caret = m_field->cursorPosition();
        // Qt's editor keeps its top row through an undo, and then shows the caret from there; a
        // text set anew would start at the top, from a top row whose rows it has just forgotten.
        // Its top row is a row of a paragraph, which it counts in rows that it has laid out.
        QScrollBar* rows = m_model.verticalScrollBar();
        const QTextBlock top = m_model.document()->findBlockByLineNumber(rows->value());
        const int topParagraph = top.blockNumber();
        const int topRow = rows->value() - top.firstLineNumber();
        // Where the model's own undo or redo comes to the same text, caret and selection, it
        // goes on from there, scrolled as Qt's editor scrolls.
        act(&m_model, step, withLineFeeds(clipboard));
        idle();
        m_modelEntryEnabled = m_fieldEntryEnabled;
        const QTextCursor undone = m_model.textCursor();
        if (std::getenv("TALVIKA_FIELD_DEBUG"))
            std::cerr << "undo: the field's caret " << caret << " selection " << start << " to " << end
                      << ", the model's " << undone.position() << " selection " << undone.selectionStart()
                      << " to " << undone.selectionEnd()
                      << (modelText(m_model) == text ? ", same text" : ", another text")
                      << ", the model's top row " << rows->value() << "\n";
        if (modelText(m_model) == text && undone.position() == caret
            && (undone.hasSelection() ? std::pair(undone.selectionStart(), undone.selectionEnd())
                                      : std::pair(0, 0))
                == std::pair(start, end))
            return compare();
        rows->setValue(0);
        m_model.setPlainText(text);
        const QTextBlock kept = m_model.document()->findBlockByNumber(topParagraph);
        rows->setValue(kept.isValid() ? kept.firstLineNumber() + topRow : rows->maximum());
        m_tookText = true;
        takeCaret();
        return compare();
    }

    // The model takes the field's caret and selection.
    void takeCaret()
    {
        QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(m_editor)->textInterface();
        int start = 0;
        int end = 0;
        reader->selection(0, &start, &end);
        const int caret = m_field->cursorPosition();
        QTextCursor cursor = m_model.textCursor();
        cursor.setPosition(start == end ? caret : caret == start ? end : start);
        // Which also reads the column that Up and Down keep from the caret again, as Qt's undo and
        // redo do; Qt's cursor would tell the field's column only in whole pixels.
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        m_model.setTextCursor(cursor);
        idle();
    }

    std::optional<std::string> compare() const
    {
        if (std::getenv("TALVIKA_FIELD_DEBUG"))
            dumpRows();
        if (m_fieldEntryEnabled != m_modelEntryEnabled)
            return std::string("the menu entry is enabled in one and not in the other");
        const QString held = m_field->text();
        const QString expected = modelText(m_model);
        if (held != expected) {
            const auto differ = std::mismatch(held.begin(), held.end(), expected.begin(), expected.end());
            const qsizetype at = differ.first - held.begin();
            return "the texts part at " + std::to_string(at) + " of " + std::to_string(held.size()) + " and "
                + std::to_string(expected.size()) + ": «" + held.mid(at - 10, 30).toStdString() + "» and «"
                + expected.mid(at - 10, 30).toStdString() + "»";
        }
        QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(m_editor)->textInterface();
        if (reader->characterCount() != held.size() || reader->text(0, reader->characterCount()) != held)
            return "a screen reader reads " + std::to_string(reader->characterCount()) + " characters, not "
                + std::to_string(held.size());
        const QTextCursor cursor = m_model.textCursor();
        int start = 0;
        int end = 0;
        reader->selection(0, &start, &end);
        const auto found = std::tuple(m_field->cursorPosition(), reader->cursorPosition(), start, end);
        const auto wanted = std::tuple(cursor.position(), cursor.position(),
            cursor.hasSelection() ? cursor.selectionStart() : 0,
            cursor.hasSelection() ? cursor.selectionEnd() : 0);
        if (found != wanted)
            return "caret " + std::to_string(std::get<0>(found)) + " (screen reader "
                + std::to_string(std::get<1>(found)) + "), selection " + std::to_string(start) + " to "
                + std::to_string(end) + "; the model's caret " + std::to_string(cursor.position())
                + ", selection " + std::to_string(std::get<2>(wanted)) + " to "
                + std::to_string(std::get<3>(wanted)) + "; the column that Up and Down keep in the model "
                + std::to_string(cursor.verticalMovementX());
        return std::nullopt;
    }

    QTemporaryDir m_folder;
    app::TForm1 m_form;
    app::MemoField* m_field = nullptr;
    app::MemoEditor* m_editor = nullptr;
    struct Model : QPlainTextEdit {
        qreal offset() const { return contentOffset().y(); }
    };
    Model m_model;
    bool m_pasted = false;
    // Whether the model took the field's text after an undo that its history could not follow.
    bool m_tookText = false;
    // Every text the field held in this script.
    QSet<QString> m_held;
    bool m_fieldEntryEnabled = false;
    bool m_modelEntryEnabled = false;
};

std::size_t g_stepsRun = 0;
std::size_t g_longestStart = 0;

// Each script has a window and a model of its own: what a script before it left behind, in the
// field, its history or Qt's caches, would make a script fail or pass by what ran before it, and
// RapidCheck runs a script again as it shrinks it and to report it.
std::optional<std::string> runScriptInItsWindow(const Script& script)
{
    Bench bench;
    bench.begin(toQString(script.start));
    g_stepsRun += script.steps.size();
    g_longestStart = std::max(g_longestStart, script.start.size());
    for (std::size_t k = 0; k < script.steps.size(); ++k) {
        if (auto difference = bench.run(script.steps[k]))
            return "after step " + std::to_string(k + 1) + " (" +
                [&] {
                    std::ostringstream shown;
                    shown << script.steps[k];
                    return shown.str();
                }()
                + "): " + *difference;
    }
    return std::nullopt;
}

// And what the windows leave in the event queue when they go, deleted objects and events posted
// to them, goes with them, so that a script runs as it does on its own when a reproduction runs
// it alone.
std::optional<std::string> runScript(const Script& script)
{
    auto difference = runScriptInItsWindow(script);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return difference;
}

// The settings a script's keys and length come from, which a reproduction needs as well.
std::string settings()
{
    const auto value = [](const char* name) {
        const char* set = std::getenv(name);
        return std::string(name) + "=" + (set ? set : "") + " ";
    };
    return value("TALVIKA_FIELD_STEPS");
}

Step key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    Step step;
    step.key = key;
    step.modifiers = int(modifiers);
    return step;
}

Step typed(const std::u16string& text)
{
    Step step;
    step.kind = Step::Kind::type;
    step.text = text;
    return step;
}

Step pasteOf(const std::u16string& text)
{
    Step step;
    step.kind = Step::Kind::paste;
    step.text = text;
    return step;
}

Step menuEntry(int entry)
{
    Step step;
    step.kind = Step::Kind::menu;
    step.entry = entry;
    return step;
}

// A stretch of the words from the first place where `from` stands in them.
std::u16string wordsFrom(const std::u16string& from, int length)
{
    return stretchOfWords(int(words.find(from)), length);
}

std::u16string repeated(const std::u16string& text, int times)
{
    std::u16string all;
    for (int k = 0; k < times; ++k)
        all += text;
    return all;
}

// Scripts that once lost a line break, froze the window or deleted a line, or that random scripts
// found where the field and the model parted.
std::vector<std::pair<std::string, Script>> knownScripts()
{
    std::vector<std::pair<std::string, Script>> scripts;
    {
        Script script { u"first\n" + repeated(u"abcd ", 300),
            { key(Qt::Key_Home, Qt::ControlModifier), key(Qt::Key_Down), key(Qt::Key_Home) } };
        for (int k = 0; k < 220; ++k)
            script.steps.push_back(key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier));
        script.steps.push_back(key(Qt::Key_Delete));
        scripts.emplace_back("a selection from a line's start across a join, deleted", script);
    }
    for (const Step& over :
        { typed(u"hello"), key(Qt::Key_Return), key(Qt::Key_Delete), pasteOf(repeated(u"Тальвика ", 200)) }) {
        Script script { repeated(u"abcd ", 700),
            { key(Qt::Key_A, Qt::ControlModifier), over, key(Qt::Key_Home, Qt::ControlModifier),
                key(Qt::Key_Backspace), key(Qt::Key_Right), key(Qt::Key_End, Qt::ShiftModifier) } };
        std::ostringstream name;
        name << "all of a long line replaced by " << over << ", then Backspace at the start";
        scripts.emplace_back(name.str(), script);
    }
    scripts.emplace_back("Ctrl+Backspace at the start",
        Script { repeated(u"abcd ", 300) + u"\nlast",
            { key(Qt::Key_A, Qt::ControlModifier), typed(u"hi"), key(Qt::Key_Return), typed(u"z"),
                key(Qt::Key_Home, Qt::ControlModifier), key(Qt::Key_Backspace, Qt::ControlModifier) } });
    // Up or Down that lands at a join is put before the row's last space, and kept the column it
    // had there, not the one it brought.
    scripts.emplace_back("Shift+Up to a row that ends at a join, and back down",
        Script { wordsFrom(u"s and", 3093),
            { key(Qt::Key_End, Qt::ControlModifier), key(Qt::Key_Up, Qt::ShiftModifier),
                key(Qt::Key_Down, Qt::ShiftModifier) } });
    // The column that Up keeps after an undo is the caret's to a fraction of a pixel.
    scripts.emplace_back("Up after an undo, at a column between two characters' halves",
        Script { wordsFrom(u"Тальвика", 984),
            { key(Qt::Key_End), pasteOf(wordsFrom(u"чет", 1004)), typed(u"a1b,Z "), key(Qt::Key_Right),
                typed(u" "), menuEntry(0), key(Qt::Key_Up) } });
    scripts.emplace_back("Enter in an empty text, undone, and Undo in the menu",
        Script { u"", { key(Qt::Key_Return), key(Qt::Key_Z, Qt::ControlModifier), menuEntry(0) } });
    scripts.emplace_back("Enter before a line break, undone, and undo again",
        Script { u"\n",
            { key(Qt::Key_Return), key(Qt::Key_Z, Qt::ControlModifier),
                key(Qt::Key_Z, Qt::ControlModifier) } });
    scripts.emplace_back("a character typed over itself, undone",
        Script { u"",
            { typed(u"я"), key(Qt::Key_Left, Qt::ShiftModifier), typed(u"я"),
                key(Qt::Key_Z, Qt::ControlModifier) } });
    scripts.emplace_back("a line break deleted, Enter, and both undone",
        Script { u"\n",
            { key(Qt::Key_Delete), key(Qt::Key_Return), key(Qt::Key_Z, Qt::ControlModifier),
                key(Qt::Key_Z, Qt::ControlModifier) } });
    // A redo with nothing to redo keeps the column, in Qt's editor too.
    scripts.emplace_back("Up, a redo that does nothing, and Shift+Down",
        Script { u"",
            { pasteOf(u"\nТ"), key(Qt::Key_Up), key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier),
                key(Qt::Key_Down, Qt::ShiftModifier) } });
    // Qt's history joins Backspace and Delete at one place into one step to undo, while the
    // characters came in together; the field's removals at a join are steps of its own.
    scripts.emplace_back("Backspace twice across a join, then undo",
        Script { wordsFrom(u"Тальвика", 1025),
            { key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier), key(Qt::Key_Right),
                key(Qt::Key_Backspace), key(Qt::Key_Backspace), key(Qt::Key_Z, Qt::ControlModifier) } });
    scripts.emplace_back("Backspace, Left and Delete over two typed characters",
        Script { u"",
            { typed(u"ёZ"), key(Qt::Key_Backspace), key(Qt::Key_Left), key(Qt::Key_Delete),
                key(Qt::Key_Z, Qt::ControlModifier) } });
    scripts.emplace_back("Delete and Backspace over a typed character and one set before",
        Script { u"Т",
            { typed(u"b"), key(Qt::Key_Delete), key(Qt::Key_Backspace),
                key(Qt::Key_Z, Qt::ControlModifier) } });
    // Qt's history joins a character typed after one typed over a selection into that step, also
    // where the field moved a join in between.
    for (const auto& [over, after] : std::vector<std::pair<Step, Step>> { { typed(u","), typed(u"я") },
             { typed(u","), key(Qt::Key_Return, Qt::ShiftModifier) }, { typed(u"Z,"), typed(u"я") } }) {
        std::ostringstream name;
        name << over << " over a selected row, " << after << " after it, undone";
        scripts.emplace_back(name.str(),
            Script { wordsFrom(u"Тальвика", 1025),
                { key(Qt::Key_End, Qt::ControlModifier), key(Qt::Key_Home, Qt::ShiftModifier), over, after,
                    key(Qt::Key_Z, Qt::ControlModifier) } });
    }
    // Enter over a selection with the caret in an empty line: Qt's history holds two steps that
    // change no text under the one that replaces the selection.
    scripts.emplace_back("Enter over a selected line break, undone, and Undo in the menu",
        Script { u"",
            { key(Qt::Key_Return), key(Qt::Key_Up, Qt::ShiftModifier), key(Qt::Key_Return),
                key(Qt::Key_Z, Qt::ControlModifier), menuEntry(0) } });
    scripts.emplace_back("a character typed, Enter over a selected line break, and both undone",
        Script { u"\n",
            { typed(u"b"), key(Qt::Key_Down, Qt::ShiftModifier), key(Qt::Key_Return),
                key(Qt::Key_Z, Qt::ControlModifier), key(Qt::Key_Z, Qt::ControlModifier) } });
    // A redo of a removal that also mended a paragraph's mark left the caret after the paragraph.
    scripts.emplace_back("a selection across a join removed, undone and redone",
        Script { wordsFrom(u"Тальвика", 1025),
            { key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier), key(Qt::Key_Left, Qt::ShiftModifier),
                key(Qt::Key_Backspace), key(Qt::Key_Z, Qt::ControlModifier), menuEntry(1) } });
    // The page keys after edits that Qt's editor scrolls for in its own way. The menu's Cut and
    // Delete do not show the caret, but a text cut short brings the top row into its range.
    const Step pageDown = key(Qt::Key_PageDown);
    const Step pageUp = key(Qt::Key_PageUp);
    const Step selectPageDown = key(Qt::Key_PageDown, Qt::ShiftModifier);
    const Step selectPageUp = key(Qt::Key_PageUp, Qt::ShiftModifier);
    const Step undo = key(Qt::Key_Z, Qt::ControlModifier);
    // About a page of words, as a paste.
    const std::u16string page = wordsFrom(u"Тальвика", 1004);
    for (const auto& [entry, name] : { std::pair(2, "cut"), std::pair(5, "deleted") }) {
        scripts.emplace_back(std::string("a page selected, ") + name + " in the menu, undone, and PgUp",
            Script {
                wordsFrom(u"Тальвика", 2000), { selectPageDown, menuEntry(entry), menuEntry(0), pageUp } });
        scripts.emplace_back(
            std::string("the end of a page selected, ") + name + " in the menu, undone, and PgUp",
            Script { u"",
                { pasteOf(page), key(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier), selectPageDown,
                    menuEntry(entry), undo, pageUp } });
    }
    // Ctrl+Delete that removes nothing leaves the caret's place on the page kept for the page keys.
    scripts.emplace_back("PgUp, Ctrl+Delete at the text's end, and Shift+PgUp",
        Script { wordsFrom(u"Тальвика", 984),
            { pageUp, key(Qt::Key_A, Qt::ControlModifier), key(Qt::Key_End),
                key(Qt::Key_Delete, Qt::ControlModifier), selectPageUp } });
    // A paste of two lines over a page: the top row is counted in its line again once the joins
    // of the first have moved.
    scripts.emplace_back("a page replaced by a paste of two lines, and Shift+PgUp",
        Script { u"\n" + wordsFrom(u"Тальвика", 985),
            { selectPageDown, pasteOf(wordsFrom(u"Тальвика", 584) + u"\n" + wordsFrom(u"Тальвика", 584)),
                selectPageUp } });
    // Undoing it: the scroll range ends above the top row's number, and Qt's scroll bar goes to
    // its end, not to the top row's place in its line.
    scripts.emplace_back("a page replaced by a paste of two lines, undone, and Shift+PgUp",
        Script { u"\n" + wordsFrom(u"Тальвика", 985),
            { selectPageDown, pasteOf(wordsFrom(u"Тальвика", 502) + u"\n" + wordsFrom(u"Тальвика", 502)),
                undo, selectPageUp } });
    // A paste over a long line takes the scroll range below the top row: the page's fraction of
    // a pixel there is read again once the joins have moved, from where it was before the paste.
    scripts.emplace_back(
        "a long line replaced by a paste of two lines, a paste at the start undone, and Shift+PgUp",
        Script { wordsFrom(u"Тальвика", 3000),
            { key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier),
                pasteOf(wordsFrom(u"Тальвика", 1024) + u"\n" + wordsFrom(u"Тальвика", 1025)),
                key(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier), key(Qt::Key_Left), menuEntry(4),
                undo, selectPageUp } });
    // Where the text comes to fit on a page, Qt's editor scrolls to its top by whole pixels and
    // keeps the fraction of a pixel that is left, as any scroll does.
    scripts.emplace_back("a paste undone to an empty text, pasted again, pastes at the start, and PgDown",
        Script { u"",
            { pasteOf(page), undo, menuEntry(4), key(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier),
                key(Qt::Key_Left), pasteOf(u"\nТ"), key(Qt::Key_Left), key(Qt::Key_Left), pasteOf(page),
                pageDown } });
    // Return over all of a long line leaves its top row just past the line's last: Qt's editor
    // reads the page's top from the bottom of that last row's text.
    scripts.emplace_back("a character typed and undone, Return over all, pastes, and Shift+PgDown",
        Script { wordsFrom(u"Тальвика", 984),
            { key(Qt::Key_Down), typed(u"b"), key(Qt::Key_End, Qt::ControlModifier), menuEntry(0),
                key(Qt::Key_A, Qt::ControlModifier), key(Qt::Key_Return), pasteOf(page),
                key(Qt::Key_Home, Qt::ControlModifier), pasteOf(page), selectPageDown } });
    // Delete in the menu over all of the text after a page key: Qt's editor keeps its top row, in
    // the short text's range, and scrolls from there.
    scripts.emplace_back("PgDown, all after it deleted in the menu, pastes, and Shift+PgDown",
        Script { wordsFrom(u"Тальвика", 984) + u"\n" + wordsFrom(u"Тальвика", 984),
            { pageDown, key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier), menuEntry(5),
                pasteOf(u"\nТ"), key(Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier),
                key(Qt::Key_V, Qt::ControlModifier), pasteOf(page), key(Qt::Key_Home, Qt::ControlModifier),
                pasteOf(page), selectPageDown } });
    // Keys typed in one turn of the event loop over the last rows: the first takes a row away,
    // and Qt's editor brings its top row into the shorter range at once.
    scripts.emplace_back("the last row and line break selected and typed over in one go, and PgUp",
        Script { wordsFrom(u"Тальвика", 1025) + u"\n",
            { key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier), key(Qt::Key_Up),
                key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier), typed(u"1ёя1Ж"), pageUp } });
    // Undo in the menu when there is nothing to undo is disabled, and shows no caret.
    scripts.emplace_back(
        "PgDown, Select All and a disabled Undo in the menu, typing over, pastes, and Shift+PgDown",
        Script { wordsFrom(u"Тальвика", 984) + u"\n" + wordsFrom(u"Тальвика", 984),
            { pageDown, key(Qt::Key_V, Qt::ControlModifier), menuEntry(6), menuEntry(0), typed(u"Ж"),
                pasteOf(u"\nТ"), pasteOf(page), key(Qt::Key_Home, Qt::ControlModifier), pasteOf(page),
                selectPageDown } });
    // Undoing a paste takes the top row's line down to one row: Qt's editor goes first to that
    // row's place, with the page's top read from the line, and then to the caret.
    scripts.emplace_back("a paste at the start undone, then another, and Shift+PgDown",
        Script { u"\n\n" + wordsFrom(u"Тальвика", 985),
            { pasteOf(wordsFrom(u"Тальвика", 335) + u"\n" + wordsFrom(u"Тальвика", 335) + u"\n"
                  + wordsFrom(u"Тальвика", 334)),
                undo, pasteOf(page), selectPageDown } });
    return scripts;
}

}

namespace rc {

template<>
struct Arbitrary<Script> {
    static Gen<Script> arbitrary()
    {
        return gen::build<Script>(gen::set(&Script::start, genStart()),
            gen::set(&Script::steps,
                gen::resize(longestScript(),
                    gen::nonEmpty(gen::container<std::vector<Step>>(gen::resize(100, genStep()))))));
    }
};

}

int main(int argc, char** argv)
{
    app::setApplicationTitle("Тальвика");
    QApplication application(argc, argv);
    bool passed = true;
    for (const auto& [name, script] : knownScripts()) {
        const auto difference = runScript(script);
        std::cout << (difference ? "FAIL " : "PASS ") << name << (difference ? ": " + *difference : "")
                  << "\n";
        passed &= !difference;
    }
    const bool held = rc::check(
        "the field holds what a plain QPlainTextEdit holds, after every step", [](const Script& script) {
            if (const auto difference = runScript(script)) {
                // Said at once: the report at the end gives what the last run of the shrunk
                // script said.
                std::cerr << "A script failed " << *difference << "\n";
                RC_FAIL(*difference);
            }
        });
    if (!held)
        std::cout << "The reproduction RapidCheck gives at the end needs these settings too: " << settings()
                  << "\n";
    passed &= held;
    std::cout << g_stepsRun << " steps in all; the longest start text had " << g_longestStart
              << " characters; the longest step took " << g_longestStep << " ms of CPU, " << g_longestWall
              << " ms in all; the model took the field's caret after " << g_pageStepsTaken
              << " page steps, after it had taken its text\n";
    return passed ? 0 : 1;
}
