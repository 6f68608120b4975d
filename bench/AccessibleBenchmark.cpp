// What a screen reader asks of a field, in the window's own process: the character, the word and
// the row at an offset, a character's rectangle and a short range of text, at the start, the
// middle and the end of a line of 4 MiB without a line break, with the caret and the view there.
// Over AT-SPI each question costs a round trip more; the answers here must not grow with the
// line.

#include "app/MemoEditor.h"
#include "app/Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>
#include <memory>
#include <stdexcept>

namespace {

constexpr int lineLength = 4 * 1024 * 1024;

enum class Place { start, middle, end };

// One window for every measure: its source field holds the line, and the caret is put where the
// measure asks, with the field scrolled there and its joins settled.
class Field {
public:
    Field()
    {
        m_form
            = std::make_unique<app::TForm1>(carrier::CarrierFiles::inFolder(m_folder.path().toStdString()));
        m_form->show();
        if (!QTest::qWaitForWindowExposed(m_form.get()))
            throw std::runtime_error("The window was not shown");
        QString line;
        line.reserve(lineLength);
        while (line.size() < lineLength)
            line += "Тальвика прячет текст в цветах картинки, Latin words too; ";
        line.truncate(lineLength);
        m_form->Memo1->setText(line);
        idle();
    }

    QAccessibleTextInterface* readerAt(Place place)
    {
        const int offset = place == Place::start ? 0 : place == Place::middle ? lineLength / 2 : lineLength;
        m_form->Memo1->setCursorPosition(offset);
        idle();
        return QAccessible::queryAccessibleInterface(m_form->Memo1->focusProxy())->textInterface();
    }

private:
    void idle()
    {
        auto* editor = qobject_cast<app::MemoEditor*>(m_form->Memo1->focusProxy());
        do
            QCoreApplication::processEvents();
        while (editor->settling());
    }

    QTemporaryDir m_folder;
    std::unique_ptr<app::TForm1> m_form;
};

Field& field()
{
    static Field shared;
    return shared;
}

enum class Question { character, word, row, rectangle, range };

void ask(benchmark::State& state, Question question, Place place)
{
    QAccessibleTextInterface* reader = field().readerAt(place);
    const int offset = reader->cursorPosition() - (place == Place::end ? 1 : 0);
    int start = 0;
    int end = 0;
    for (auto _ : state) {
        switch (question) {
        case Question::character:
            benchmark::DoNotOptimize(reader->textAtOffset(offset, QAccessible::CharBoundary, &start, &end));
            break;
        case Question::word:
            benchmark::DoNotOptimize(reader->textAtOffset(offset, QAccessible::WordBoundary, &start, &end));
            break;
        case Question::row:
            benchmark::DoNotOptimize(reader->textAtOffset(offset, QAccessible::LineBoundary, &start, &end));
            break;
        case Question::rectangle:
            benchmark::DoNotOptimize(reader->characterRect(offset));
            break;
        case Question::range:
            benchmark::DoNotOptimize(
                reader->text(std::min(offset, lineLength - 40), std::min(offset, lineLength - 40) + 40));
            break;
        }
    }
}

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::pair<const char*, Question> questions[] = {
        { "character", Question::character },
        { "word", Question::word },
        { "row", Question::row },
        { "rectangle", Question::rectangle },
        { "range", Question::range },
    };
    const std::pair<const char*, Place> places[] = {
        { "start", Place::start },
        { "middle", Place::middle },
        { "end", Place::end },
    };
    for (const auto& [place, at] : places) {
        for (const auto& [question, asked] : questions) {
            benchmark::RegisterBenchmark((std::string("accessible_") + question + "/" + place).c_str(),
                [asked = asked, at = at](benchmark::State& state) { ask(state, asked, at); })
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
