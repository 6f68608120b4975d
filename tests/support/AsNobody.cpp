/*
 * Forks a child that gives up root, runs the action and sends its text through a pipe, while the
 * parent gathers the text and accepts it only if the child exits with 0.
 */
#include "AsNobody.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

std::string asNobody(const std::function<std::string()>& action)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe to the child";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        // Another user than root may switch only to itself; then the action runs as that user.
        if (::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(2);
        const std::string result = action();
        const ssize_t written = ::write(channel[1], result.data(), result.size());
        ::_exit(written == ssize_t(result.size()) ? 0 : 3);
    }
    ::close(channel[1]);
    std::string result;
    char buffer[4096];
    ssize_t got;
    // Reading to the end before waiting keeps a text larger than the pipe's buffer from blocking
    // the child for good.
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, std::size_t(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The message holds the raw wait status, so exit code 2 shows as 512.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child as nobody failed with status " + std::to_string(status);
    return result;
}
