#pragma once

#include <QString>

// One text of the UI catalogue. The strings are static literals, never owned.
struct TranslatableText
{
    const char* context;    // class whose screen shows the text
    const char* sourceText; // English; may hold "%1", "%2" ...
    const char* comment;    // disambiguation for translators, may be null
    int n = -1;             // plural count; -1 means no plural form

    // The text in the current language, applied once. Code whose text must
    // follow a language switch binds the record with utilities::Tr::bind.
    static QString translate(const TranslatableText& record);
};

// Every catalogue record is made with this function: lupdate reads its calls
// as translate() calls (see FENNOW_LUPDATE_OPTIONS in translations/).
constexpr TranslatableText makeTranslatableText(const char* context, const char* sourceText,
                                                const char* comment = nullptr, int n = -1)
{
    return TranslatableText{context, sourceText, comment, n};
}
