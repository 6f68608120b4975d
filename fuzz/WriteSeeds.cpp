// Writes each row of the hostile-file table as "<name>.bmp" into the folder given, to seed the
// fuzzers with the cases the conformance tests know.

#include "HostileFiles.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("Usage: talvika-fuzz-seeds FOLDER\n", stderr);
        return 2;
    }
    for (const HostileFile& file : hostileFiles()) {
        const std::string path = std::string(argv[1]) + "/" + file.name + ".bmp";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "Cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
