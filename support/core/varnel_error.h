#pragma once

#include <QString>
#include <stdexcept>

namespace varnel {

// An error passed up with its number, source and description, as the pause raises them.
struct VarnelError : std::runtime_error {
    VarnelError(int number, QString source, QString description)
        : std::runtime_error(description.toStdString()), number(number), source(std::move(source)),
          description(std::move(description)) {}
    int number;
    QString source;
    QString description;
};

} // namespace varnel
