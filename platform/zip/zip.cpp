/*
 * Creates, lists and reads zip archives through libzip, with failures handed back as text. Every
 * operation opens its archive through openarchive, whose pointer discards the handle on an early
 * return and so drops pending changes. create first picks the usable members and then queues them;
 * their data is read and written in zip_close, so success is known only there.
 */
#include "platform/zip/zip.h"

#include <zip.h>

#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace zipfile
{

namespace
{

// The library's text belongs to the archive, so it is copied before the handle goes.
std::string archiveerror(zip_t *archive)
{
    const char *text = zip_strerror(archive);
    return text ? text : "zip error";
}

// A failed open leaves no archive to ask, only a code. The text is copied before zip_error_fini
// frees it.
std::string openerror(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Discards rather than closes, because zip_close would write out a half-built archive.
struct discard {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using archiveptr = std::unique_ptr<zip_t, discard>;

archiveptr openarchive(const fs::path &path, int flags, std::string &error)
{
    int code = 0;
    archiveptr archive(zip_open(path.c_str(), flags, &code));
    if (!archive)
        error = openerror(code);
    return archive;
}

// A member name inside the root: relative, without "..".
bool inside(const fs::path &name)
{
    // Joining an absolute name to root with "/" would drop root altogether.
    if (name.empty() || name.is_absolute() || name.has_root_name())
        return false;
    // Whole parts are compared, so "a..b" passes and "../b" does not.
    for (const fs::path &part : name)
        if (part == "..")
            return false;
    return true;
}

} // namespace

Result create(const fs::path &archive, const fs::path &root, const std::vector<std::string> &members)
{
    Result result;
    std::vector<std::string> present;
    for (const std::string &member : members) {
        // Normalised before the test: "a/../b.txt" becomes "b.txt" and is kept, while
        // "a/../../b.txt" becomes "../b.txt" and is refused.
        const fs::path name = fs::path(member).lexically_normal();
        std::error_code ec;
        if (inside(name) && fs::is_regular_file(root / name, ec))
            present.push_back(name.generic_string());
    }
    if (present.empty()) {
        result.error = "no file to archive";
        return result;
    }

    // libzip writes a temporary file beside the archive and renames it over
    // the old one on close, so a failure leaves the earlier archive whole.
    archiveptr zip = openarchive(archive, ZIP_CREATE | ZIP_TRUNCATE, result.error);
    if (!zip)
        return result;
    for (const std::string &name : present) {
        // Only names the file, from its start (0) to its end (-1); the contents must still be
        // there when zip_close reads them.
        zip_source_t *source = zip_source_file(zip.get(), (root / name).c_str(), 0, -1);
        if (!source) {
            result.error = name + ": " + archiveerror(zip.get());
            return result;
        }
        const zip_int64_t index = zip_file_add(zip.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over the source only when the add succeeds, so it is freed here
            // and nowhere else.
            zip_source_free(source);
            result.error = name + ": " + archiveerror(zip.get());
            return result;
        }
        zip_set_file_compression(zip.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(zip.get()) != 0) {
        result.error = archiveerror(zip.get());
        return result;
    }
    zip.release(); // closed and freed
    result.ok = true;
    result.added = std::move(present);
    return result;
}

// Names come in index order, and a failure partway clears those already gathered.
bool list(const fs::path &archive, std::vector<std::string> &names, std::string &error)
{
    names.clear();
    archiveptr zip = openarchive(archive, ZIP_RDONLY | ZIP_CHECKCONS, error);
    if (!zip)
        return false;
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(zip.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name) {
            error = archiveerror(zip.get());
            names.clear();
            return false;
        }
        names.emplace_back(name);
    }
    return true;
}

bool read(const fs::path &archive, const std::string &member, std::string &bytes, std::string &error)
{
    bytes.clear();
    archiveptr zip = openarchive(archive, ZIP_RDONLY | ZIP_CHECKCONS, error);
    if (!zip)
        return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size must be known, as the bytes read are checked against it below.
    if (zip_stat(zip.get(), member.c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        error = archiveerror(zip.get());
        return false;
    }
    zip_file_t *file = zip_fopen(zip.get(), member.c_str(), 0);
    if (!file) {
        error = archiveerror(zip.get());
        return false;
    }
    // Read in pieces rather than trusting the stored size for one allocation.
    char buffer[65536];
    zip_int64_t n;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, size_t(n));
    // zip_fread gives 0 at the end and a negative number on error, so both the clean end and the
    // full length are required.
    const bool ok = n == 0 && bytes.size() == stat.size;
    // The error text belongs to the open member and must be taken before zip_fclose.
    if (!ok)
        error = n < 0 ? zip_file_strerror(file) : "member size differs from the directory";
    zip_fclose(file);
    if (!ok)
        bytes.clear();
    return ok;
}

} // namespace zipfile
