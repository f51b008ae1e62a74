// DbError: what the database layer throws when a connection or a statement fails.
#pragma once

#include <QString>

#include <stdexcept>

class DbError final : public std::runtime_error {
public:
    explicit DbError(const QString &message) : std::runtime_error(message.toStdString()) {}
};
