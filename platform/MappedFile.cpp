#include "MappedFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Where mapped bytes come from: the file of the loaded object, and the offset in it.
struct Origin {
    std::string file;
    off_t offset = -1;
};

struct Search {
    const char *bytes = nullptr;
    std::size_t size = 0;
    Origin origin;
};

// For dl_iterate_phdr: finds the loaded segment that holds the bytes whole, as they are in the file.
int findSegment(dl_phdr_info *info, std::size_t, void *data)
{
    auto *search = static_cast<Search *>(data);
    const auto at = reinterpret_cast<ElfW(Addr)>(search->bytes);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
        // p_filesz, not p_memsz: the bytes past the file's part are zero-filled memory.
        if (at < start || at - start > segment.p_filesz || segment.p_filesz - (at - start) < search->size)
            continue;
        // The first object listed is the executable, whose name is empty.
        const bool executable = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
        search->origin.file = executable ? "/proc/self/exe" : info->dlpi_name;
        search->origin.offset = off_t(segment.p_offset + (at - start));
        return 1;
    }
    return 0;
}

// Whether the file holds the same bytes as memory at both ends of the span, as it does unless it was
// replaced or changed since it was loaded.
bool sameEnds(int in, off_t offset, QByteArrayView bytes)
{
    constexpr qsizetype sample = 4096;
    char buffer[sample];
    for (const qsizetype from : {qsizetype(0), std::max(qsizetype(0), bytes.size() - sample)}) {
        const qsizetype length = std::min(sample, bytes.size() - from);
        if (::pread(in, buffer, std::size_t(length), offset + from) != length
            || std::memcmp(buffer, bytes.data() + from, std::size_t(length)) != 0)
            return false;
    }
    return true;
}

// Copies `size` bytes from `in` at `offset` to `out` at its offset, inside the kernel.
bool copyRange(int in, off_t offset, int out, std::size_t size)
{
    bool rangeCopy = true;
    while (size > 0) {
        ssize_t copied = -1;
        if (rangeCopy) {
            copied = ::copy_file_range(in, &offset, out, nullptr, size, 0);
            // Between file systems (or where the call is missing) sendfile() copies instead.
            if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                rangeCopy = false;
                continue;
            }
        } else {
            copied = ::sendfile(out, in, &offset, size);
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied <= 0)
            return false;
        size -= std::size_t(copied);
    }
    return true;
}

} // namespace

namespace MappedFile {

bool copyMapped(QByteArrayView bytes, int fd)
{
    if (bytes.isEmpty())
        return false;
    Search search;
    search.bytes = bytes.data();
    search.size = std::size_t(bytes.size());
    if (dl_iterate_phdr(findSegment, &search) == 0 || search.origin.offset < 0)
        return false;
    const int in = ::open(search.origin.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const bool copied = sameEnds(in, search.origin.offset, bytes) && copyRange(in, search.origin.offset, fd, search.size);
    ::close(in);
    return copied;
}

} // namespace MappedFile
