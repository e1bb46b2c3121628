/*
 * Removes every line feed and carriage return from the input and keeps the cursor after the same
 * kept characters, so any text is Acceptable.
 */
#include "singlelinevalidator.h"

QValidator::State SingleLineValidator::validate(QString& input, int& position) const
{
    const auto lineEnd = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    QString kept;
    kept.reserve(input.size());
    int keptBeforeCursor = 0;
    for (int index = 0; index < input.size(); ++index) {
        if (lineEnd(input.at(index))) {
            continue;
        }
        kept += input.at(index);
        // Only kept characters before the old cursor count: "ab\ncde" with the cursor at 5 becomes
        // "abcde" with the cursor at 4.
        if (index < position) {
            ++keptBeforeCursor;
        }
    }
    input = kept;
    position = keptBeforeCursor;
    return Acceptable;
}
