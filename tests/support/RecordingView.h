#pragma once

#include "carrier/CommandView.h"

#include <string>
#include <vector>

/// A view that records what a command does to it, as a user watching the window would see it.
class RecordingView : public carrier::CommandView {
public:
    std::string source;
    std::string output;
    std::string lengthCaption; // empty until a length is shown
    std::int32_t progressMaximum = 100;
    std::int32_t progressPosition = 0;
    int repaints = 0;
    int appends = 0;
    std::vector<std::string> calls; // the kinds of operations in order, repeats collapsed
    std::vector<std::uint64_t> quietSteps; // the file sizes told before each quiet step, apart
    std::vector<std::string> notes; // the notes and the notices of waiting, in order

    explicit RecordingView(std::string text = {}) : source(std::move(text)) { }

    std::string sourceText() const override { return source; }
    void clearOutput() override
    {
        record("clearOutput");
        output.clear();
    }
    void appendOutput(std::string_view text) override
    {
        record("appendOutput");
        output += text;
        ++appends;
    }
    void showLength(std::int32_t length) override
    {
        record("showLength");
        lengthCaption = std::to_string(length);
    }
    void setProgressRange(std::int32_t maximum) override
    {
        record("setProgressRange");
        progressMaximum = maximum;
    }
    void setProgressPosition(std::int32_t position) override
    {
        record("setProgressPosition");
        progressPosition = position;
    }
    void repaint() override
    {
        record("repaint");
        ++repaints;
    }
    void beforeQuietStep(std::uint64_t fileBytes) override { quietSteps.push_back(fileBytes); }
    void tellNote(const std::string& note) override { notes.push_back(note); }
    void tellWaiting(const std::string& notice) override { notes.push_back(notice); }

private:
    void record(const char* call)
    {
        if (calls.empty() || calls.back() != call)
            calls.emplace_back(call);
    }
};
