#include "DbRowStore.h"

#include <sys/mman.h>

#include <algorithm>

namespace {

constexpr qsizetype firstBlock = qsizetype(1) << 20;
constexpr qsizetype largestBlock = qsizetype(64) << 20;
constexpr qsizetype hugePage = qsizetype(2) << 20;

// The whole huge pages of a block that nothing has touched yet may come as huge pages.
void preferHugePages(QByteArray &block)
{
    const auto start = (quintptr(block.data()) + quintptr(hugePage) - 1) & ~quintptr(hugePage - 1);
    const auto end = (quintptr(block.data()) + quintptr(block.size())) & ~quintptr(hugePage - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}

} // namespace

DbRow DbRowStore::add(sqlite3_stmt *statement, int fields)
{
    const qsizetype size = DbRow::packedSize(statement, fields);
    char *at = room(size);
    DbRow::pack(statement, fields, at);
    return DbRow::view(at, size);
}

char *DbRowStore::room(qsizetype size)
{
    while (m_current < m_blocks.size() && m_blocks.at(m_current).size() - m_used < size) {
        ++m_current;
        m_used = 0;
    }
    if (m_current == m_blocks.size()) {
        const qsizetype grown = m_blocks.isEmpty() ? firstBlock : std::min(m_blocks.last().size() * 2, largestBlock);
        m_blocks.append(QByteArray(std::max(grown, size), Qt::Uninitialized));
        if (m_blocks.last().size() >= 2 * hugePage)
            preferHugePages(m_blocks.last());
    }
    char *at = m_blocks[m_current].data() + m_used;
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
