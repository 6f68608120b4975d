// Writes each row of the hostile-file tables as "<name>.bmp", "<name>.png" or "<name>.jpg" into
// the folder given, to seed the fuzzers with the cases the conformance tests know, and PNG
// carriers in every form as "form_<name>.png".

#include "HostileFiles.h"
#include "PngCarriers.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("Usage: talvika-fuzz-seeds FOLDER\n", stderr);
        return 2;
    }
    std::vector<HostileFile> files = hostileFiles();
    for (HostileFile& picture : hostilePictures()) {
        picture.name += picture.name.starts_with("png_") ? ".png" : ".jpg";
        files.push_back(std::move(picture));
    }
    for (PngCarrierFile& carrier : pngCarrierForms()) {
        HostileFile seed;
        seed.name = "form_" + carrier.name + ".png";
        seed.bytes = std::move(carrier.bytes);
        files.push_back(std::move(seed));
    }
    for (HostileFile& file : files) {
        if (!file.name.ends_with(".png") && !file.name.ends_with(".jpg"))
            file.name += ".bmp";
        const std::string path = std::string(argv[1]) + "/" + file.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "Cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
