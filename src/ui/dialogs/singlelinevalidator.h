#pragma once

#include <QValidator>

// For a single-line field: drops the line ends of what comes in, as a
// browser's field does, so that a line pasted from a text file keeps no
// trailing line end. Everything else is taken as it is.
class SingleLineValidator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override;
};
