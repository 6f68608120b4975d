// The one mapping from a failure to the message that the window's error box and the
// command-line program's standard error show.

#include "base/Error.h"
#include "base/Messages.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

namespace {

struct FailureCase {
    const char* name;
    std::function<void()> fail;
    std::string message;
};

// Rows are named in test output by their names alone.
void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

class FailureMessage : public testing::TestWithParam<FailureCase> { };

TEST_P(FailureMessage, NamesEveryKindOfFailure)
{
    std::exception_ptr failure;
    try {
        GetParam().fail();
    } catch (...) {
        failure = std::current_exception();
        EXPECT_EQ(base::failureMessage(), GetParam().message) << "the current exception";
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(base::failureMessage(failure), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailureMessage,
    testing::Values(FailureCase { "error", [] { throw base::Error("Bitmap image is not valid"); },
                        "Bitmap image is not valid" },
        FailureCase { "out_of_memory", [] { throw std::bad_alloc(); },
            "System Error.  Code: 12.\nCannot allocate memory" },
        FailureCase { "standard_exception", [] { throw std::length_error("basic_string::_M_create"); },
            "basic_string::_M_create" },
        FailureCase { "anything_else", [] { throw 42; }, "The command stopped on an unknown error" },
        // A file name can hold any byte but "/" and 0; none of them may reach a terminal as it is.
        FailureCase { "control_characters",
            [] { throw base::Error("Cannot open file \"a\x1B[2J\xC2\x9B\xE2\x80\xAE\t\x7F\xFF\". Gone"); },
            "Cannot open file \"a\\x1B[2J\\u009B\\u202E\\x09\\x7F\\xFF\". Gone" },
        // The message keeps its own line breaks, but a name in it cannot add one.
        FailureCase { "line_break_in_a_name",
            [] { throw base::Error(base::messages::cannotOpenFile("./missing\nforged.bmp", ENOENT)); },
            "Cannot open file \"./missing\\x0Aforged.bmp\". No such file or directory" },
        FailureCase { "line_break_and_letters", [] { throw base::Error("Код\nКод"); }, "Код\nКод" }),
    [](const auto& info) { return std::string(info.param.name); });

}
