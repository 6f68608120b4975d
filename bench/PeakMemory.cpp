// peak_memory REPORT PROGRAM [ARGUMENT...]: runs the program and writes its peak resident size in
// KiB to the file REPORT. The benchmark starts programs with posix_spawn, whose child shares the
// benchmark's memory until it execs, and the kernel counts that memory's high-water mark into the
// child's peak. This small process forks a true copy of itself instead, so the peak it reports is
// the program's own.

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("Usage: peak_memory REPORT PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 1;
    std::FILE* report = std::fopen(argv[1], "w");
    if (!report)
        return 1;
    std::fprintf(report, "%ld\n", usage.ru_maxrss);
    std::fclose(report);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
