#include "DbRowStore.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace {

constexpr qsizetype firstBlock = qsizetype(2) << 20;
constexpr qsizetype largestBlock = qsizetype(64) << 20;
constexpr qsizetype hugePage = qsizetype(2) << 20;

// A block of `size` bytes; a large one starts at a huge page and may be made of them.
char *allocate(qsizetype size)
{
    void *bytes = nullptr;
    if (size < hugePage) {
        bytes = std::malloc(std::size_t(size));
    } else if (::posix_memalign(&bytes, std::size_t(hugePage), std::size_t(size)) == 0) {
        ::madvise(bytes, std::size_t(size), MADV_HUGEPAGE);
    }
    if (!bytes)
        throw std::bad_alloc();
    return static_cast<char *>(bytes);
}

} // namespace

DbRow DbRowStore::add(sqlite3_stmt *statement, int fields, const QList<bool> *inFile)
{
    if (m_read.size() < std::size_t(fields))
        m_read.resize(std::size_t(fields));
    const qsizetype size = DbRow::readFields(statement, fields, inFile, m_read.data());
    char *at = room(size);
    DbRow::pack(m_read.data(), fields, at);
    return DbRow::view(at, size);
}

char *DbRowStore::room(qsizetype size)
{
    while (m_current < m_blocks.size() && m_blocks[m_current].size - m_used < size) {
        ++m_current;
        m_used = 0;
    }
    if (m_current == m_blocks.size()) {
        const qsizetype grown = m_blocks.empty() ? firstBlock : std::min(m_blocks.back().size * 2, largestBlock);
        const qsizetype blockSize = std::max(grown, size);
        m_blocks.push_back({std::unique_ptr<char, Free>(allocate(blockSize)), blockSize});
    }
    char *at = m_blocks[m_current].bytes.get() + m_used;
    m_used += size;
    return at;
}

void DbRowStore::clear()
{
    m_current = 0;
    m_used = 0;
}

void DbRowStore::trim()
{
    m_blocks.resize(std::min(m_blocks.size(), m_used > 0 ? m_current + 1 : m_current));
}
