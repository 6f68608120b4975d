// talvika-step-driver: runs one command on the carrier files of a folder in a process of its own,
// and stops the process (SIGSTOP) at a chosen rename, so that a test can run another command
// between two steps of this one and then let it go on with SIGCONT.
//
//   talvika-step-driver encode FOLDER TEXT STOP
//   talvika-step-driver decode FOLDER STOP
//
// STOP is "none", "before-rename-N" or "after-rename-N": N counts every rename of the command,
// the save's own included. Decode writes the text to standard output; a failure writes its
// message to standard error and exits 1.

#include "RecordingView.h"
#include "base/Error.h"
#include "carrier/CarrierLayout.h"
#include "carrier/Commands.h"
#include "files/DiskInterface.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace {

class SteppingDisk : public files::RealDisk {
public:
    SteppingDisk(int stopAt, bool before) : m_stopAt(stopAt), m_before(before) { }

    int renameAt2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) override
    {
        const bool stopHere = ++m_renames == m_stopAt;
        if (stopHere && m_before)
            std::raise(SIGSTOP);
        const int result = files::RealDisk::renameAt2(fromFolder, from, toFolder, to, flags);
        const int error = errno;
        if (stopHere && !m_before)
            std::raise(SIGSTOP);
        errno = error;
        return result;
    }

private:
    int m_stopAt;
    bool m_before;
    int m_renames = 0;
};

SteppingDisk steppingDisk(const std::string& stop)
{
    for (const bool before : { true, false }) {
        const std::string prefix = before ? "before-rename-" : "after-rename-";
        if (stop.starts_with(prefix))
            return SteppingDisk(std::stoi(stop.substr(prefix.size())), before);
    }
    return SteppingDisk(0, false);
}

}

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (!((command == "encode" && argc == 5) || (command == "decode" && argc == 4))) {
        std::fputs("usage: talvika-step-driver encode FOLDER TEXT STOP | decode FOLDER STOP\n", stderr);
        return 2;
    }
    SteppingDisk disk = steppingDisk(argv[argc - 1]);
    const files::ScopedDisk useSteppingDisk(disk);
    const auto files = carrier::CarrierFiles::inFolder(std::string(argv[2]) + "/");
    carrier::CarrierImage image(carrier::freshWidth, carrier::freshHeight);
    RecordingView view(command == "encode" ? argv[3] : "");
    try {
        if (command == "encode")
            carrier::encodeCommand(view, image, files);
        else
            carrier::decodeCommand(view, image, files);
    } catch (const base::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fputs(view.output.c_str(), stdout);
    return 0;
}
