// Build-time tool: writes one of our .ufw images.
//   kg_make_ufw OUTPUT PID VID VERSION PAYLOAD-TEXT
#include "UfwImage.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s OUTPUT PID VID VERSION PAYLOAD-TEXT\n", argc > 0 ? argv[0] : "kg_make_ufw");
        return 2;
    }
    UfwImageInfo info;
    const std::string image = BuildUfwImage(argv[2], argv[3], argv[4], argv[5]);
    // BuildUfwImage cuts long fields silently, so the image is parsed back and the ids compared: a
    // 13-character PID returns with 12 and is refused. A version cut to 16 characters, or an empty
    // payload, already fails in the parse.
    if (!ParseUfwImage(reinterpret_cast<const uint8_t*>(image.data()), image.size(), info) || info.pid != argv[2]
        || info.vid != argv[3]) {
        std::fprintf(stderr, "kg_make_ufw: the ids or the version do not fit the image's fields\n");
        return 1;
    }
    FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
    // Buffered bytes may reach the disk as late as fclose, so its result counts as much as
    // fwrite's.
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "kg_make_ufw: %s not written\n", argv[1]);
        return 1;
    }
    return 0;
}
