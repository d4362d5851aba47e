/*
 * Opens a zip container held in memory with libzip and inflates its parts by name. The constructor
 * does the opening and turns libzip's failures into ReadError; read() then locates a part,
 * inflates it block by block and charges each block to `remaining_`. That budget belongs to the
 * archive and not to one call, so earlier reads leave less for later ones.
 */
#include "lib/xlsx/zip_archive.hpp"

#include <zip.h>

#include "lib/xlsx/error.hpp"

namespace xlsx {

namespace {

std::string zip_message(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string msg = zip_error_strerror(&err);
    zip_error_fini(&err);
    return msg;
}

struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

ZipArchive::ZipArchive(std::shared_ptr<const std::string> bytes, std::size_t max_inflated)
    : bytes_(std::move(bytes)), remaining_(max_inflated) {
    zip_error_t err;
    zip_error_init(&err);
    // libzip reads straight from this memory and does not free it (the 0); bytes_ keeps it alive
    // for the archive.
    zip_source_t* src = zip_source_buffer_create(bytes_->data(), bytes_->size(), 0, &err);
    if (!src) {
        zip_error_fini(&err);
        throw ReadError("File is not a zip file");
    }
    archive_ = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!archive_) {
        // A failed open leaves the source with the caller, and no destructor runs for a
        // constructor that throws.
        zip_source_free(src);
        const int code = zip_error_code_zip(&err);
        zip_error_fini(&err);
        if (code == ZIP_ER_NOZIP) throw ReadError("File is not a zip file");
        throw ReadError("File is not a readable zip file: " + zip_message(code));
    }
    zip_error_fini(&err);
}

ZipArchive::~ZipArchive() {
    if (archive_) zip_discard(archive_);
}

std::optional<std::string> ZipArchive::read(std::string_view name) {
    const std::string key(name);
    const zip_int64_t index = zip_name_locate(archive_, key.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return std::nullopt;
    std::unique_ptr<zip_file_t, FileCloser> file(
        zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        throw ReadError("Cannot open " + key + " in the workbook: " + zip_strerror(archive_));
    }
    std::string out;
    zip_stat_t st;
    // A declared size beyond the remaining budget reserves nothing.
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_SIZE) && st.size <= remaining_) {
        out.reserve(static_cast<std::size_t>(st.size));
    }
    char buf[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buf, sizeof buf);
        if (n < 0) {
            throw ReadError("Damaged data in " + key + ": " + zip_file_strerror(file.get()));
        }
        if (n == 0) break;
        // The declared size is not trusted: the count of inflated bytes decides.
        if (static_cast<std::size_t>(n) > remaining_) {
            throw ReadError("The workbook is too large to read (" + key + ")");
        }
        // A part read twice counts twice: with a cap of 100, a part of 60 bytes leaves 40, and
        // reading it again throws, while one of exactly 40 still fits.
        remaining_ -= static_cast<std::size_t>(n);
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace xlsx
