// DbRowStore: the rows of one result, packed one after another in a few large blocks of memory.
//
// Each row read is a DbRow viewing its part of a block; blocks never move, so the views stay valid
// until the store is cleared or destroyed. Blocks grow from 2 MiB to 64 MiB as a result grows; each is
// aligned to huge pages and asks the kernel for them: a large result costs a handful of page faults
// rather than one for every 4 KiB it holds. Cleared, the store keeps its blocks
// for the next result, which fills them again without a fault; trim() lets go of those the next result
// did not need.
#pragma once

#include "DbRow.h"

#include <cstdlib>
#include <memory>
#include <vector>

struct sqlite3_stmt;

class DbRowStore final {
public:
    // The row the statement stands on after a step that gave SQLITE_ROW; long texts of the fields
    // marked in `inFile` stay in the file (DbRow::pack).
    DbRow add(sqlite3_stmt *statement, int fields, const QList<bool> *inFile = nullptr);
    // Forgets the rows; every view of them must be gone. The blocks stay for the next rows.
    void clear();
    // Lets go of the blocks that the rows added since the last clear() did not reach.
    void trim();

private:
    struct Free {
        void operator()(char *bytes) const { std::free(bytes); }
    };
    struct Block {
        std::unique_ptr<char, Free> bytes;
        qsizetype size = 0;
    };

    char *room(qsizetype size);

    std::vector<DbRow::Field> m_read; // the fields of the row being added
    std::vector<Block> m_blocks;
    std::size_t m_current = 0; // the block being filled
    qsizetype m_used = 0;      // of that block
};
