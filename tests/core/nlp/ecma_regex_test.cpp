// The ECMAScript dialect on top of PCRE2: each known difference pinned.
#include "nlp/ecma_regex.h"
#include "nlp_test_support.h"

#include <gtest/gtest.h>

namespace korvanta {
namespace {

struct RegexCase
{
    // Shown in the trace when a case fails; it names the rule of the dialect that the row pins.
    const char *what;
    const char *source;
    EcmaRegex::Flags flags;
    QString input;
    bool matches;
};

// The flag sets of the table: ci folds case, u is Unicode mode, ciu is both and cs is neither.
const auto ci = EcmaRegex::Flags(EcmaRegex::ignoreCase);
const auto u = EcmaRegex::Flags(EcmaRegex::unicode);
const auto ciu = EcmaRegex::ignoreCase | EcmaRegex::unicode;
const auto cs = EcmaRegex::Flags(EcmaRegex::none);

// The sources and inputs hold Cyrillic and accented letters as UTF-8 bytes, so they have to be
// decoded as UTF-8; a Latin-1 reading would split each such letter in two.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Plain PCRE2 would answer several rows differently. Its $ also matches before a final newline, so
// "abc$" would accept "abc\n", and a ] directly after [ counts as a literal member, so "a[]" would
// be an unclosed class. "satélite" matches \bsat\b because é is no ASCII word character, which
// puts a word edge right after "sat". Outside Unicode mode \p is just the letter p, so \p{1} means
// one p.
const RegexCase cases[] = {
    {"\\s takes a no-break space", "^a\\sb$", cs, s("a\u00a0b"), true},
    {"\\s takes a thin space", "^a\\s+b$", cs, s("a\u2009\u3000b"), true},
    {"\\s takes a space in a class", "^a[\\s,]b$", cs, s("a\u202fb"), true},
    {"\\S refuses a no-break space", "^\\S+$", cs, s("a\u00a0b"), false},
    {"$ is the end of the input only", "abc$", cs, s("abc\n"), false},
    {"$ at the end", "abc$", cs, s("abc"), true},
    {"\\d is ASCII", "^\\d$", u, s("\u0663"), false},
    {"\\d takes ASCII digits", "^\\d+$", u, s("0123456789"), true},
    {"\\b is an ASCII word edge", "\\bsat\\b", ci, s("satélite"), true},
    {"\\b inside an ASCII word", "\\bsat\\b", ci, s("saturday"), false},
    {"capitalised Cyrillic word", "завтра", ciu, s("ЗАВТРА"), true},
    {"Cyrillic range folds case", "^[а-яё]+$", ciu, s("ЁЖИК"), true},
    {"case-sensitive Cyrillic stays so", "завтра", u, s("Завтра"), false},
    {"accented French capital", "^[a-zàâçéèêëîïôûùüÿñæœ]+$", ciu, s("ÉTÉ"), true},
    {"accented literal folds case", "après-midi", ciu, s("APRÈS-MIDI"), true},
    {"look-behind refuses a preceding letter", "(?<![а-яё])в\\s+\\d", ciu, s("ов 5"), false},
    {"look-behind at the start", "(?<![а-яё])в\\s+\\d", ciu, s("В 5"), true},
    {"\\p{L} in Unicode mode", "^\\p{L}+$", u, s("Économie"), true},
    {"\\p is a plain p outside Unicode mode", "^\\p{1}$", cs, s("p"), true},
    {". stops at a line separator", "^a.b$", cs, s("a\u2028b"), false},
    {". takes a next-line character", "^a.b$", cs, s("a\u0085b"), true},
    {"[] matches nothing", "a[]", cs, s("a"), false},
    {"[^] matches a newline", "^a[^]b$", cs, s("a\nb"), true},
    {"\\u escape", "^\\u0041$", cs, s("A"), true},
    {"a bracket in a class is literal", "^[[:a]+$", cs, s("[:a"), true},
};

TEST(EcmaRegex, ClosesTheDialectGaps)
{
    for (const RegexCase &c : cases) {
        SCOPED_TRACE(c.what);
        const EcmaRegex re(s(c.source), c.flags);
        // On a failure the translated pattern is printed, since that is what PCRE2 really ran.
        EXPECT_EQ(re.matches(c.input), c.matches) << re.translatedPattern().toStdString();
    }
}

TEST(EcmaRegex, ReplacementsAreLiteral)
{
    const EcmaRegex re(QStringLiteral("(\\d+)"), EcmaRegex::none);
    // A $1 or a backslash in the replacement is inserted as it stands, not read as a group
    // reference. Only the first run of digits changes, and "b22" is left alone.
    EXPECT_EQ(re.replaceFirst(QStringLiteral("a1b22"), QStringLiteral("$1\\")), QStringLiteral("a$1\\b22"));
    EXPECT_EQ(re.replaceAll(QStringLiteral("a1b22c"), QStringLiteral("#")), QStringLiteral("a#b#c"));
    EXPECT_EQ(re.replaceAll(QStringLiteral("none"), QStringLiteral("#")), QStringLiteral("none"));
    // The callable form is asked once per match and its result is inserted: "1" has one digit and
    // gives 1, "22" has two and gives 2.
    EXPECT_EQ(re.replaceAll(QStringLiteral("1+22"),
                            [](const QRegularExpressionMatch &m) { return QString::number(m.captured(1).size()); }),
              QStringLiteral("1+2"));
}

TEST(EcmaRegex, MatchesFromAnOffsetSeeWhatLiesBefore)
{
    const EcmaRegex re(QStringLiteral("(?<![a-z])at"), EcmaRegex::none);
    // The search starts at index 1, but the look-behind still sees the c at index 0 and refuses.
    // Matching on a substring cut at the offset would lose that letter and wrongly succeed.
    EXPECT_FALSE(re.match(QStringLiteral("cat"), 1).hasMatch());
    EXPECT_TRUE(re.match(QStringLiteral("c at"), 1).hasMatch());
}

// A source that cannot be compiled throws from the constructor, so a broken pattern shows up where
// it is built and not as a silent failure to match. The three sources have an unclosed group, an
// unclosed class and a trailing backslash.
TEST(EcmaRegex, RejectsBrokenSources)
{
    EXPECT_THROW(EcmaRegex(QStringLiteral("(a"), EcmaRegex::none), std::invalid_argument);
    EXPECT_THROW(EcmaRegex(QStringLiteral("[a"), EcmaRegex::none), std::invalid_argument);
    EXPECT_THROW(EcmaRegex(QStringLiteral("a\\"), EcmaRegex::none), std::invalid_argument);
}

} // namespace
} // namespace korvanta
