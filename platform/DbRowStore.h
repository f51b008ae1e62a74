// DbRowStore: the rows of one result, packed one after another in a few large blocks of memory.
//
// Each row read is a DbRow viewing its part of a block; blocks never move, so the views stay valid
// until the store is cleared or destroyed. Blocks grow from 1 MiB to 64 MiB as a result grows, and the
// large ones ask the kernel for huge pages: a large result costs a handful of page faults rather than
// one for every 4 KiB it holds. Cleared, the store keeps its blocks for the next result, which fills
// them again without a fault; trim() lets go of those the next result did not need.
#pragma once

#include "DbRow.h"

#include <QByteArray>
#include <QList>

struct sqlite3_stmt;

class DbRowStore final {
public:
    // The row the statement stands on after a step that gave SQLITE_ROW.
    DbRow add(sqlite3_stmt *statement, int fields);
    // Forgets the rows; every view of them must be gone. The blocks stay for the next rows.
    void clear();
    // Lets go of the blocks that the rows added since the last clear() did not reach.
    void trim();

private:
    char *room(qsizetype size);

    QList<QByteArray> m_blocks;
    qsizetype m_current = 0; // the block being filled
    qsizetype m_used = 0;    // of that block
};
