#pragma once

#include <functional>

#include <QString>

namespace download {

// Where the lines a piece of work writes go: a link's job log, which holds
// every line a page can cause to its budget, or the plain log when not set.
using LineLog = std::function<void(const QString& line)>;

// Writes line through log, or to the plain log when there is none.
void writeLine(const LineLog& log, const QString& line);

} // namespace download
