// Russian rewrites before the search, and title cleaning after it.
#include "nlp/normalize.h"
#include "nlp_test_support.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

struct NormalizeCase
{
    const char *input;
    const char *text;
    // Positions in the rewritten text, not in the input, of times whose half of the day is
    // settled. In "в 13:00 и в 17:00" the second time starts at index 10, counted from its "в".
    QList<qsizetype> explicitStarts;
};

// "в 5 часов" becomes 5:00 without a mark, so the later search may still choose the afternoon.
// With "вечера" it becomes 17:00 and is marked. "в час" alone is taken as 13:00 and marked as
// well. The short form "5м" is rewritten at the start of the line only, so "чай 5м" stays. An hour
// out of range, as in "в 25 часов", is rewritten all the same; the rewrite does not check it.
const NormalizeCase normalizeCases[] = {
    {"план -- черновик", "план — черновик", {}},
    {"5м чай", "через 5 минут чай", {}},
    {"2Ч сон", "через 2 часов сон", {}},
    {"3д", "через 3 дней", {}},
    {"чай 5м", "чай 5м", {}},
    {"5мин чай", "5мин чай", {}},
    {"через полчаса", "через 30 минут", {}},
    {"через пол часа", "через 30 минут", {}},
    {"через полтора часа", "через 90 минут", {}},
    {"Через час и через минуту", "через 1 час и через 1 минуту", {}},
    {"через день, через неделю, через месяц", "через 1 день, через 1 неделю, через 1 месяц", {}},
    {"через часок", "через часок", {}},
    {"послезавтра", "через 2 дня", {}},
    {"в 5 часов", "в 5:00", {}},
    {"в 5 часов вечера", "в 17:00", {0}},
    {"встреча в 12 часов ночи", "встреча в 00:00", {8}},
    {"в шесть часов утра", "в 06:00", {0}},
    {"в двенадцать часов дня", "в 12:00", {0}},
    {"в 25 часов", "в 25:00", {}},
    {"в 1 час", "в 1 час", {}},
    {"в час", "в 13:00", {0}},
    {"в час ночи", "в 01:00", {0}},
    {"в час и в 5 часов вечера", "в 13:00 и в 17:00", {0, 10}},
    {"вчас", "вчас", {}},
};

TEST(NormalizeRu, RewritesIntoCanonicalForms)
{
    for (const NormalizeCase &c : normalizeCases) {
        SCOPED_TRACE(c.input);
        const detail::NormalizedInput n = _normalizeRu(QString::fromUtf8(c.input));
        EXPECT_EQ(n.text, QString::fromUtf8(c.text));
        // Compared as sets, so the order in which the rewrites found the times does not matter.
        EXPECT_EQ(n.explicitTimeStarts, QSet<qsizetype>(c.explicitStarts.begin(), c.explicitStarts.end()));
    }
}

struct CleanCase
{
    const char *input;
    const char *title;
};

// Leading fillers are removed one after another, but only one polite word goes from the end, and
// punctuation before it stays: "купить молоко , пожалуйста!" keeps its comma. A line made up of
// fillers or punctuation alone gives an empty title, not the original text.
const CleanCase cleanCases[] = {
    {"  напомни мне, пожалуйста, про   встречу  ", "встречу"},
    {"Напомни мне позвонить", "позвонить"},
    {"remind me to buy milk please", "buy milk"},
    {"please, please", ""},
    {"rappelle-moi d'appeler Paul", "appeler Paul"},
    {"l’école", "école"},
    {"de l'eau s'il te plaît", "eau"},
    {", — ! ", ""},
    {"купить молоко , пожалуйста!", "купить молоко ,"},
    {"позвонить про отчёт напомни", "позвонить про отчёт"},
    {"обо всём", "всём"},
    {"ono", "ono"},
    {"heures", ""},
};

TEST(CleanText, DropsLeadingFillersAndOneTrailingPoliteWord)
{
    for (const CleanCase &c : cleanCases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(_cleanText(QString::fromUtf8(c.input)), QString::fromUtf8(c.title));
    }
}

} // namespace
} // namespace korvanta
