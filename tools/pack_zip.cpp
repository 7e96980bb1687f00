// Packs files into a zip archive with deflated entries and fixed dates and attributes, so the archive
// depends on the files' bytes alone.
//
//   pack_zip <out.zip> <root folder> <path below the root>...

#include <minizip/zip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: pack_zip <out.zip> <root folder> <path>...\n");
        return 2;
    }
    zipFile zip = zipOpen(argv[1], APPEND_STATUS_CREATE);
    if (!zip) {
        std::fprintf(stderr, "pack_zip: cannot create %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    for (int i = 3; i < argc && status == 0; ++i) {
        const std::string path = std::string(argv[2]) + "/" + argv[i];
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            std::fprintf(stderr, "pack_zip: cannot open %s\n", path.c_str());
            status = 1;
            break;
        }
        std::vector<unsigned char> bytes;
        unsigned char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
        zip_fileinfo info;
        std::memset(&info, 0, sizeof info);
        info.tmz_date.tm_year = 1980;
        info.tmz_date.tm_mday = 1;
        if (zipOpenNewFileInZip(zip, argv[i], &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9) != ZIP_OK ||
            zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK) {
            std::fprintf(stderr, "pack_zip: cannot add %s\n", argv[i]);
            status = 1;
        }
    }
    if (zipClose(zip, nullptr) != ZIP_OK) status = 1;
    if (status) std::remove(argv[1]);
    return status;
}
